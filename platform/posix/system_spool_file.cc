// SPDX-License-Identifier: Apache-2.0
// The spool file on Linux: a descriptor read with pread, held with an
// exclusive advisory lock (flock) for the send.
#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>

#include "platform/counting_printer.h"
#include "platform/posix/file_io.h"
#include "platform/spool_file.h"
#include "spooler.h"

namespace {

uint32_t ErrorCodeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EIO:
      return kErrorReadFault;
    default:
      return 0x10000u + static_cast<uint32_t>(error);  // unmapped
  }
}

// Reports PATH as no regular file: a folder, or a FIFO, device or socket.
void ReportNotRegular(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
    SpoolerReportFile(path, EISDIR);
    return;
  }
  std::string detail = std::string(path) + ": not a regular file";
  SpoolerReport(detail.c_str());
}

// Reports PATH as locked by another process.
void ReportHeld(const char* path) {
  std::string detail = std::string(path) + ": in use by another process";
  SpoolerReport(detail.c_str());
}

// Opens PATH as OpenSpoolFile describes, with the exclusive lock when LOCK
// is set.
SpoolFile* OpenSystemFile(const char* path, bool lock, uint32_t* error) {
  int fd = -1;
  int error_number = 0;
  if (!OpenRegularFile(path, &fd, nullptr, &error_number)) {
    if (error_number == kNotRegularFile) {
      *error = kErrorAccessDenied;
      ReportNotRegular(path);
    } else {
      *error = ErrorCodeOf(error_number);
      SpoolerReportFile(path, error_number);
    }
    return nullptr;
  }
  if (lock && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    *error = held ? kErrorSharingViolation : ErrorCodeOf(errno);
    if (held) {
      ReportHeld(path);
    } else {
      SpoolerReportFile(path, errno);
    }
    CloseFile(fd);
    return nullptr;
  }
  SpoolFile* file = NewSpoolFile(fd, path, error);
  if (file == nullptr) CloseFile(fd);
  return file;
}

SpoolFile* OpenSystemSpoolFile(const char* path, uint32_t* error) {
  return OpenSystemFile(path, true, error);
}

SpoolFile* OpenSystemSpoolFileUnlocked(const char* path, uint32_t* error) {
  return OpenSystemFile(path, false, error);
}

uint32_t SystemSpoolFileSize(SpoolFile* file) {
  struct stat info;
  if (fstat(static_cast<int>(file->handle), &info) != 0) {
    SpoolerReportFile(file->path, errno);
    return kInvalidSize;
  }
  if (info.st_size < 0) return kInvalidSize;
  if (info.st_size > static_cast<off_t>(kMaxFilePosition)) {
    ReportSpoolFileTooLarge(file, static_cast<uint64_t>(info.st_size));
    return kInvalidSize;
  }
  return static_cast<uint32_t>(info.st_size);
}

int ReadSystemSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                          uint32_t* read_count) {
  if (ReadAllAt(static_cast<int>(file->handle), position, bytes, count, read_count)) return 1;
  SpoolerReportFile(file->path, errno);
  *read_count = 0;
  return 0;
}

int LendSystemSpoolFile(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position) {
  *handle = file->handle;
  *position = file->position;
  return 1;
}

int CloseSystemSpoolFile(SpoolFile* file) {
  // The descriptor is released whatever happens, so that nothing leaks.
  int result = CloseFile(static_cast<int>(file->handle));
  FreeSpoolFile(file);
  return result;
}

// Removes PATH by name and tells why it could not be removed (nothing for a
// file that is already gone). Returns 1, or 0 with the cause in *ERROR.
int RemoveByName(const char* path, uint32_t* error) {
  int error_number = 0;
  if (RemoveFile(path, &error_number)) return 1;
  *error = ErrorCodeOf(error_number);
  if (error_number != ENOENT) SpoolerReportFile(path, error_number);
  return 0;
}

int DeleteSystemFile(const char* path, uint32_t* error) {
  // Only a spool file is ever deleted: a directory, FIFO, device or socket
  // (or a link to one) is refused, as is a file that another process holds.
  // A file that is already gone is not reported: its absence is what the
  // caller hears of, and an open that failed has told it already.
  int fd = -1;
  int open_error = 0;
  if (!OpenRegularFile(path, &fd, nullptr, &open_error)) {
    struct stat info;
    if (open_error == kNotRegularFile || (stat(path, &info) == 0 && !S_ISREG(info.st_mode))) {
      ReportNotRegular(path);
      *error = kErrorAccessDenied;
      return 0;
    }
    // A file that we cannot read cannot be locked by us either: its name
    // goes (or its absence is told) as the folder allows.
    return RemoveByName(path, error);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    CloseFile(fd);
    ReportHeld(path);
    *error = kErrorSharingViolation;
    return 0;
  }
  // The name is removed while the lock is held, and only while it still
  // stands for the file that was checked and locked: a file that took the
  // name in between is left alone.
  struct stat locked;
  struct stat named;
  if (fstat(fd, &locked) != 0 || stat(path, &named) != 0) {
    int error_number = errno;
    CloseFile(fd);
    *error = ErrorCodeOf(error_number);
    if (error_number != ENOENT) SpoolerReportFile(path, error_number);
    return 0;
  }
  if (named.st_dev != locked.st_dev || named.st_ino != locked.st_ino) {
    CloseFile(fd);
    std::string detail = std::string(path) + ": another file took its name; it is left alone";
    SpoolerReport(detail.c_str());
    *error = kErrorSharingViolation;
    return 0;
  }
  int removed = RemoveByName(path, error);
  CloseFile(fd);
  return removed;
}

}  // namespace

const SpoolFileOps kSystemSpoolFileOps = {
    .open = OpenSystemSpoolFile,
    .open_unlocked = OpenSystemSpoolFileUnlocked,
    .size = SystemSpoolFileSize,
    .seek = MoveSpoolFilePosition,
    .read_at = ReadSystemSpoolFileAt,
    .lend = LendSystemSpoolFile,
    .close = CloseSystemSpoolFile,
    .delete_file = DeleteSystemFile,
};

int SizeOfFileHandle(SpoolerFileHandle handle, int64_t* size) {
  struct stat info;
  if (fstat(static_cast<int>(handle), &info) != 0) return 0;
  *size = info.st_size;
  return 1;
}
