#include "platform/spool_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

SpoolFileFaults g_spool_file_faults;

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

// Counts a call of one kind and tells whether the test asked it to fail.
bool InjectedFault(int* counter, int fail_at) {
  if (!g_spool_file_faults.armed) return false;
  return (*counter)++ == fail_at;
}

// Opens PATH as OpenSpoolFile describes, with the exclusive lock when LOCK
// is set.
SpoolFile* OpenRegularFile(const char* path, bool lock, uint32_t* error) {
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_open) {
    *error = g_spool_file_faults.open_error;
    return nullptr;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = ErrorCodeOf(errno);
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = kErrorAccessDenied;
    return nullptr;
  }
  if (lock && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? kErrorSharingViolation : ErrorCodeOf(errno);
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  SpoolFile* file = new (std::nothrow) SpoolFile;
  if (file == nullptr) {
    close(fd);
    *error = 8;  // not enough memory
    return nullptr;
  }
  file->fd = fd;
  return file;
}

}  // namespace

SpoolFile* OpenSpoolFile(const char* path, uint32_t* error) {
  return OpenRegularFile(path, true, error);
}

SpoolFile* OpenSpoolFileUnlocked(const char* path, uint32_t* error) {
  return OpenRegularFile(path, false, error);
}

uint32_t SpoolFileSize(SpoolFile* file) {
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_size) return kInvalidSize;
  struct stat info;
  if (fstat(file->fd, &info) != 0) return kInvalidSize;
  if (info.st_size < 0 || info.st_size > static_cast<off_t>(kMaxFilePosition)) return kInvalidSize;
  return static_cast<uint32_t>(info.st_size);
}

uint32_t SeekSpoolFile(SpoolFile* file, int64_t distance, SeekOrigin origin) {
  if (InjectedFault(&g_spool_file_faults.seeks, g_spool_file_faults.fail_seek)) {
    return kInvalidPosition;
  }
  int64_t base = origin == SeekOrigin::kCurrent ? file->position : 0;
  int64_t target = base + distance;
  if (target < 0 || target > static_cast<int64_t>(kMaxFilePosition)) return kInvalidPosition;
  file->position = static_cast<uint32_t>(target);
  return file->position;
}

namespace {

// Reads up to COUNT bytes at POSITION, continuing short reads until the end
// of the file.
int ReadWhole(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
              uint32_t* read_count) {
  *read_count = 0;
  if (InjectedFault(&g_spool_file_faults.reads, g_spool_file_faults.fail_read)) return 0;
  uint8_t* out = static_cast<uint8_t*>(bytes);
  uint32_t done = 0;
  while (done < count) {
    ssize_t got = pread(file->fd, out + done, count - done, static_cast<off_t>(position) + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  *read_count = done;
  return 1;
}

}  // namespace

int ReadSpoolFile(SpoolFile* file, void* bytes, uint32_t count, uint32_t* read_count) {
  if (!ReadWhole(file, file->position, bytes, count, read_count)) return 0;
  file->position += *read_count;
  return 1;
}

int ReadSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                    uint32_t* read_count) {
  return ReadWhole(file, position, bytes, count, read_count);
}

int LendSpoolFile(SpoolFile* file, int* fd, int64_t* position) {
  if (InjectedFault(&g_spool_file_faults.reads, g_spool_file_faults.fail_read)) return 0;
  *fd = file->fd;
  *position = file->position;
  return 1;
}

void ReturnSpoolFile(SpoolFile* file, uint32_t count) { file->position += count; }

int CloseSpoolFile(SpoolFile* file) {
  // The descriptor is released whatever happens, so that nothing leaks.
  int result = close(file->fd) == 0 ? 1 : 0;
  delete file;
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_close) return 0;
  return result;
}

int DeleteFileByPath(const char* path, uint32_t* error) {
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_delete) {
    *error = g_spool_file_faults.delete_error;
    return 0;
  }
  // Only a spool file is ever deleted: a directory, FIFO, device or socket
  // (or a link to one) is refused, as is a file that another process holds.
  struct stat info;
  if (stat(path, &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      *error = kErrorAccessDenied;
      return 0;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(fd);
      if (held) {
        *error = kErrorSharingViolation;
        return 0;
      }
    }
  }
  if (unlink(path) != 0) {
    *error = ErrorCodeOf(errno);
    return 0;
  }
  return 1;
}
