// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/file_printer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/posix/file_io.h"

namespace {

// The buffer that a regular file gathers its bytes in, and that copies
// through memory take at most at a time.
constexpr uint32_t kCopyBufferSize = 512 * 1024;

// Whether PATH can name a document file: 0 when its folder exists and PATH
// itself is not a folder, else the error number that says why not.
int DocumentPathError(const std::string& path) {
  if (path.empty()) return ENOENT;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
  return 0;
}

// Reports that the file open as IN cannot be read, with its path.
void ReportUnreadable(int in, int error) {
  std::string link = "/proc/self/fd/" + std::to_string(in);
  char path[PATH_MAX];
  ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
  if (length < 0) length = 0;
  path[length] = '\0';
  SpoolerReportFile(length > 0 ? path : link.c_str(), error);
}

int64_t SystemCopy(int in, int64_t* from, int out, uint32_t count) {
  off64_t position = *from;
  ssize_t done = sendfile(out, in, &position, count);
  *from = position;
  return done;
}

int SystemProbe(int in, int64_t offset) {
  uint8_t byte = 0;
  ssize_t got = -1;
  do {
    got = pread(in, &byte, 1, offset);
  } while (got < 0 && errno == EINTR && !SpoolerInterrupted());
  return got < 0 ? -1 : (got > 0 ? 1 : 0);
}

// Gives COPIER its buffer, once. Returns 1, or 0 with errno set when there
// is no memory for it.
int HasBuffer(OutputCopier* copier) {
  if (copier->buffer == nullptr) {
    copier->buffer.reset(new (std::nothrow) uint8_t[kCopyBufferSize]);
    if (copier->buffer == nullptr) {
      errno = ENOMEM;
      return 0;
    }
  }
  return 1;
}

// Writes the bytes gathered in COPIER's buffer to OUT, and empties it.
// Returns 1, or 0 with errno set when the write is refused.
int WriteGathered(int out, OutputCopier* copier) {
  uint32_t count = copier->gathered;
  copier->gathered = 0;
  return count == 0 || WriteAll(out, copier->buffer.get(), count);
}

// Gathers COUNT BYTES for OUT in COPIER's buffer, writing it out whenever it
// is full; bytes that fill a buffer of their own go out at once. Returns 1,
// or 0 with errno set when a write is refused.
int GatherBytes(int out, OutputCopier* copier, const uint8_t* bytes, uint32_t count) {
  if (count == 0) return 1;
  if (count > kCopyBufferSize - copier->gathered && !WriteGathered(out, copier)) return 0;
  if (count >= kCopyBufferSize) return WriteAll(out, bytes, count);
  if (!HasBuffer(copier)) return 0;
  memcpy(copier->buffer.get() + copier->gathered, bytes, count);
  copier->gathered += count;
  return 1;
}

// Gathers COUNT bytes of IN at OFFSET for OUT in COPIER's buffer, read
// straight into it, writing it out whenever it is full. Returns 1, or 0
// with the failure (errno set for a refused write; a failed read is
// reported here).
int GatherFromFile(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                   int* failure) {
  *failure = SPOOLER_WRITE_FAILED;
  if (!HasBuffer(copier)) return 0;
  uint32_t left = count;
  while (left > 0) {
    if (copier->gathered == kCopyBufferSize && !WriteGathered(out, copier)) return 0;
    uint32_t room = kCopyBufferSize - copier->gathered;
    uint32_t want = left < room ? left : room;
    uint32_t got = 0;
    *failure = SPOOLER_READ_FAILED;
    if (!ReadAllAt(in, offset + (count - left), copier->buffer.get() + copier->gathered, want,
                   &got)) {
      ReportUnreadable(in, errno);
      return 0;
    }
    if (got < want) return 0;
    *failure = SPOOLER_WRITE_FAILED;
    copier->gathered += want;
    left -= want;
  }
  return 1;
}

// Copies COUNT bytes of IN at OFFSET to OUT through COPIER's buffer, all
// written before it returns. Returns 1, or 0 with the failure (errno set
// for a refused write; a failed read is reported here).
int CopyThroughBuffer(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                      int* failure) {
  if (!GatherFromFile(in, offset, out, count, copier, failure)) return 0;
  *failure = SPOOLER_WRITE_FAILED;
  return WriteGathered(out, copier);
}

// Follows the symbolic links of PATH's last part into *TARGET, the file that
// a document for PATH replaces (PATH itself when it is no link; a link's
// target need not exist). Returns 1, or 0 with errno set (ELOOP for a chain
// of links that does not end).
int ResolveLinks(const char* path, std::string* target) {
  constexpr int kMaxLinks = 40;
  *target = path;
  for (int followed = 0; followed <= kMaxLinks; followed++) {
    struct stat info;
    if (lstat(target->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 1;
    char link[PATH_MAX];
    ssize_t length = readlink(target->c_str(), link, sizeof(link) - 1);
    if (length < 0) return 0;
    link[length] = '\0';
    size_t slash = target->rfind('/');
    if (link[0] == '/' || slash == std::string::npos) {
      *target = link;
    } else {
      *target = target->substr(0, slash + 1) + link;
    }
  }
  errno = ELOOP;
  return 0;
}

// Opens PATH for writing, created or truncated, without waiting for a FIFO
// to be read. Returns the descriptor, in blocking mode, or -1.
int OpenDirectly(const char* path) {
  // Opened without waiting: a FIFO that nobody reads would otherwise hold
  // the program for ever, and is refused instead. The writes then wait as
  // usual, so that a slow reader takes the whole document.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Gives the file FD the owner and group of EXISTING when it has others.
// Returns 1, or 0 with errno set when that is not allowed.
int KeepOwner(int fd, const struct stat* existing) {
  struct stat made;
  if (fstat(fd, &made) != 0) return 0;
  if (made.st_uid == existing->st_uid && made.st_gid == existing->st_gid) return 1;
  return fchown(fd, existing->st_uid, existing->st_gid) == 0 ? 1 : 0;
}

// Whether the file name ENTRY is of the temporary files' naming for the
// file NAME: "." NAME "." then a process number, '-' and six digits.
bool IsTemporaryName(const char* entry, const std::string& name) {
  if (entry[0] != '.' || strncmp(entry + 1, name.c_str(), name.size()) != 0) return false;
  const char* tag = entry + 1 + name.size();
  if (*tag++ != '.') return false;
  const char* digits = tag;
  while (*tag >= '0' && *tag <= '9') tag++;
  if (tag == digits || *tag++ != '-') return false;
  for (int i = 0; i < 6; i++, tag++) {
    if (*tag < '0' || *tag > '9') return false;
  }
  return *tag == '\0';
}

// Takes the lock of the open temporary file FD, which a run holds while it
// writes the file, without waiting. Returns 1 when it was free, 0 with errno
// set otherwise (EWOULDBLOCK: another process holds it).
int TakeWriterLock(int fd) {
  int taken = -1;
  do {
    taken = flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR && !SpoolerInterrupted());
  return taken == 0 ? 1 : 0;
}

// Removes the temporary files for NAME in FOLDER ("" for the current one)
// that a run left behind when it was killed: those whose writer's lock can
// be taken, since a live run holds its file's lock until its document is
// completed or abandoned. KEEP, the caller's own, is passed over, and so is
// anything that is not a regular file of that naming.
void RemoveLeftovers(const std::string& folder, const std::string& name, const std::string& keep) {
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name, name)) continue;
    std::string path = folder + entry->d_name;
    if (path == keep) continue;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Removed only when the name still stands for the file whose lock was
    // taken.
    struct stat locked;
    struct stat named;
    if (fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && TakeWriterLock(fd) &&
        lstat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(listing);
}

// Creates a new, hidden temporary file in the folder of TARGET, with the
// mode and owner of EXISTING (null: the mode a new file gets), and holds
// its writer's lock; then removes the temporary files for TARGET that
// killed runs left behind. Returns the descriptor with the file's name in
// *TEMP_PATH, or -1 with errno set.
int CreateTemporaryFile(const std::string& target, const struct stat* existing,
                        std::string* temp_path) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hosts may open file printers on several threads.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char tag[32];
    snprintf(tag, sizeof(tag), ".%d-%06u", static_cast<int>(getpid()),
             (static_cast<unsigned>(now.tv_nsec) ^ serial++) % 1000000);
    std::string candidate = folder + "." + name + tag;
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Another run that took the new file for a leftover before its lock was
    // held removes it: another name is tried. A file system without these
    // locks still takes the document; its leftovers then stay.
    bool locked = TakeWriterLock(fd) == 1;
    struct stat made;
    if ((!locked && errno == EWOULDBLOCK) || (fstat(fd, &made) == 0 && made.st_nlink == 0)) {
      close(fd);
      continue;
    }
    // An existing file keeps its mode and its owner. A file that we cannot
    // give back to its owner is written in place instead (the caller's
    // fallback), as one in a folder that takes no new file.
    if (existing != nullptr &&
        (fchmod(fd, existing->st_mode & 07777) != 0 || !KeepOwner(fd, existing))) {
      int error = errno;
      close(fd);
      unlink(candidate.c_str());
      errno = error;
      return -1;
    }
    *temp_path = candidate;
    if (locked) RemoveLeftovers(folder, name, candidate);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void* OpenFilePrinter(const char* name) {
  int error = DocumentPathError(name);
  if (error != 0) {
    if (name[0] != '\0') SpoolerReportFile(name, error);
    return nullptr;
  }
  FilePrinter* printer = new (std::nothrow) FilePrinter;
  if (printer == nullptr) return nullptr;
  printer->path = name;
  return printer;
}

// Creates the printer's file for the document, unless an output file takes
// it. Returns 1, or 0 when the file cannot be created, which is reported.
int StartFileDocument(void* state, const SpoolerDocInfo* info, const char*) {
  if (!IsEmptyText(info->output_file)) return 1;
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  printer->fd = CreateOutputFile(printer->path.c_str(), &printer->temp_path, &printer->target);
  if (printer->fd >= 0) {
    StartOutputCopier(&printer->copier, printer->fd, true);
    return 1;
  }
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

int FilePage(void*) { return 1; }

// A refused write is reported with the file's path.
int WriteFileDocument(void* state, const void* bytes, uint32_t count) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  OutputCopier* copier = &printer->copier;
  if (copier->way == KernelCopyWay::kGather
          ? GatherBytes(printer->fd, copier, static_cast<const uint8_t*>(bytes), count)
          : WriteAll(printer->fd, bytes, count)) {
    return 1;
  }
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// A refused write is reported with the file's path.
int FlushFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (WriteGathered(printer->fd, &printer->copier)) return 1;
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

int FileTakesFile(void*) { return 1; }

// A refused write is reported with the file's path, a failed read of FILE
// with FILE's.
int WriteFileDocumentFromFile(void* state, SpoolerFileHandle file, int64_t offset, uint32_t count,
                              int* failure) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (CopyFileToOutput(static_cast<int>(file), offset, printer->fd, count, &printer->copier, failure)) return 1;
  if (*failure == SPOOLER_WRITE_FAILED) SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// Completes the document's file. Returns 1, or 0 when the file could not be
// completed (the last bytes may not have reached it, or the temporary file
// could not replace it), which is reported.
int EndFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  int result = 0;
  if (!WriteGathered(printer->fd, &printer->copier)) {
    SpoolerReportFile(printer->path.c_str(), errno);
    DiscardOutputFile(printer->fd, printer->temp_path);
  } else {
    result = CommitOutputFile(printer->fd, printer->temp_path, printer->target);
    if (result == 0) SpoolerReportFile(printer->path.c_str(), errno);
  }
  printer->fd = -1;
  printer->temp_path.clear();
  return result;
}

// A temporary file is removed, so that the file stays as it was; what
// already reached a file written directly stays there.
int AbortFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  printer->copier.gathered = 0;
  DiscardOutputFile(printer->fd, printer->temp_path);
  printer->fd = -1;
  printer->temp_path.clear();
  return 1;
}

void CloseFilePrinter(void* state) { delete static_cast<FilePrinter*>(state); }

}  // namespace

const PrinterKind kFilePrinterKind = {
    OpenFilePrinter,
    StartFileDocument,
    FilePage,
    FilePage,
    WriteFileDocument,
    FileTakesFile,
    WriteFileDocumentFromFile,
    FlushFileDocument,
    EndFileDocument,
    AbortFileDocument,
    CloseFilePrinter,
};

const KernelCopyOps kSystemKernelCopyOps = {SystemCopy, SystemProbe};
const KernelCopyOps* g_kernel_copy_ops = &kSystemKernelCopyOps;

void StartOutputCopier(OutputCopier* copier, int fd, bool gather) {
  struct stat info;
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  copier->way = gather && regular ? KernelCopyWay::kGather : KernelCopyWay::kSendfile;
  copier->gathered = 0;
}

int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                     int* failure) {
  KernelCopyWay* way = &copier->way;
  if (*way == KernelCopyWay::kGather) {
    return GatherFromFile(in, offset, out, count, copier, failure);
  }
  if (*way == KernelCopyWay::kBuffer) {
    return CopyThroughBuffer(in, offset, out, count, copier, failure);
  }
  int64_t from = offset;
  uint32_t left = count;
  while (left > 0) {
    if (SpoolerInterrupted()) {
      errno = EINTR;
      *failure = SPOOLER_WRITE_FAILED;
      return 0;
    }
    int64_t done = g_kernel_copy_ops->copy(in, &from, out, left);
    if (done > 0) {
      left -= static_cast<uint32_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // Not every output takes sendfile: then copy through memory.
    bool unsupported = done < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS ||
                                    errno == EOPNOTSUPP || errno == EBADF);
    if (unsupported && left == count) {
      *way = KernelCopyWay::kBuffer;
      return CopyThroughBuffer(in, offset, out, count, copier, failure);
    }
    // Nothing more came. The kernel's error does not say which side failed:
    // a read of one byte where the copy stopped tells whether the file ended
    // early, cannot be read, or was readable, so that the write was refused.
    *failure = SPOOLER_READ_FAILED;
    if (done == 0) return 0;
    int copy_error = errno;
    int probe = g_kernel_copy_ops->probe(in, from);
    if (probe < 0) {
      ReportUnreadable(in, errno);
      return 0;
    }
    if (probe == 0) return 0;
    errno = copy_error;
    *failure = SPOOLER_WRITE_FAILED;
    return 0;
  }
  return 1;
}

int CreateOutputFile(const char* path, std::string* temp_path, std::string* target) {
  temp_path->clear();
  if (!ResolveLinks(path, target)) return -1;
  struct stat existing;
  bool exists = stat(target->c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return OpenDirectly(target->c_str());
  int fd = CreateTemporaryFile(*target, exists ? &existing : nullptr, temp_path);
  if (fd >= 0 || !exists) return fd;
  // The folder takes no new file: a file that is itself writable is written
  // in place.
  int temp_error = errno;
  fd = OpenDirectly(target->c_str());
  if (fd < 0) errno = temp_error;
  return fd;
}

int CommitOutputFile(int fd, const std::string& temp_path, const std::string& target) {
  if (temp_path.empty()) return CloseFile(fd);
  // No fsync: the rename already makes a failed or abandoned job leave the
  // file as it was, and flushing a large job to the disk would cost more
  // than the job itself. The writer's lock is held through the rename by a
  // second descriptor, so that no other run takes the file for a leftover.
  int lock_holder = dup(fd);
  bool done = CloseFile(fd) == 1;
  int error = errno;
  bool renamed = done && rename(temp_path.c_str(), target.c_str()) == 0;
  if (done && !renamed) error = errno;
  if (!renamed) unlink(temp_path.c_str());
  if (lock_holder >= 0) close(lock_holder);
  errno = error;
  return renamed ? 1 : 0;
}

void DiscardOutputFile(int fd, const std::string& temp_path) {
  // Removed while its lock is still held.
  if (!temp_path.empty()) unlink(temp_path.c_str());
  if (fd >= 0) close(fd);
}
