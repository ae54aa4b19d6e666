#include "platform/file_printer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "platform/file_io.h"

namespace {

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

int64_t SystemCopy(int in, int64_t* from, int out, uint32_t count, bool use_sendfile) {
  off64_t position = *from;
  ssize_t done = use_sendfile ? sendfile(out, in, &position, count)
                              : copy_file_range(in, &position, out, nullptr, count, 0);
  *from = position;
  return done;
}

int SystemProbe(int in, int64_t offset) {
  uint8_t byte = 0;
  ssize_t got = -1;
  do {
    got = pread(in, &byte, 1, offset);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : (got > 0 ? 1 : 0);
}

// Copies COUNT bytes of IN at OFFSET to OUT through a buffer, for files
// between which the kernel cannot copy. Returns 1, or 0 with the failure
// (errno set for a refused write; a failed read is reported here).
int CopyThroughBuffer(int in, int64_t offset, int out, uint32_t count, int* failure) {
  constexpr uint32_t kPieceSize = 64 * 1024;
  uint8_t piece[kPieceSize];
  uint32_t left = count;
  while (left > 0) {
    uint32_t want = left < kPieceSize ? left : kPieceSize;
    uint32_t got = 0;
    if (!ReadAllAt(in, offset + (count - left), piece, want, &got)) {
      ReportUnreadable(in, errno);
      *failure = SPOOLER_READ_FAILED;
      return 0;
    }
    if (got < want) {
      *failure = SPOOLER_READ_FAILED;
      return 0;
    }
    if (!WriteAll(out, piece, want)) {
      *failure = SPOOLER_WRITE_FAILED;
      return 0;
    }
    left -= want;
  }
  return 1;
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
  printer->fd = CreateOutputFile(printer->path.c_str());
  if (printer->fd >= 0) return 1;
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

int FilePage(void*) { return 1; }

// A refused write is reported with the file's path.
int WriteFileDocument(void* state, const void* bytes, uint32_t count) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (WriteAll(printer->fd, bytes, count)) return 1;
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

int FileTakesFile(void*) { return 1; }

// A refused write is reported with the file's path, a failed read of FD
// with FD's.
int WriteFileDocumentFromFile(void* state, int fd, int64_t offset, uint32_t count, int* failure) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (CopyFileToOutput(fd, offset, printer->fd, count, failure)) return 1;
  if (*failure == SPOOLER_WRITE_FAILED) SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// Closes the document's file. Returns 1, or 0 when closing failed (the last
// bytes may not have reached the file), which is reported.
int EndFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  int result = CloseFile(printer->fd);
  if (result == 0) SpoolerReportFile(printer->path.c_str(), errno);
  printer->fd = -1;
  return result;
}

// What already reached the file stays there: nothing sent is taken back.
int AbortFileDocument(void* state) {
  EndFileDocument(state);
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
    EndFileDocument,
    AbortFileDocument,
    CloseFilePrinter,
};

const KernelCopyOps kSystemKernelCopyOps = {SystemCopy, SystemProbe};
const KernelCopyOps* g_kernel_copy_ops = &kSystemKernelCopyOps;

int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, int* failure) {
  int64_t from = offset;
  uint32_t left = count;
  bool use_sendfile = false;
  while (left > 0) {
    int64_t done = g_kernel_copy_ops->copy(in, &from, out, left, use_sendfile);
    if (done > 0) {
      left -= static_cast<uint32_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // Not every pair of files can be copied between in the kernel: try the
    // other way, and if neither serves, copy through memory.
    bool unsupported = done < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS ||
                                    errno == EOPNOTSUPP || errno == EBADF);
    if (unsupported && left == count) {
      if (!use_sendfile) {
        use_sendfile = true;
        continue;
      }
      return CopyThroughBuffer(in, offset, out, count, failure);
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

int CreateOutputFile(const char* path) {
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
