#include "platform/file_printer.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/file_io.h"

namespace {

// Whether PATH can name a document file: its folder exists, and PATH itself
// is not a folder.
bool CanHoldDocument(const std::string& path) {
  if (path.empty()) return false;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

// Copies COUNT bytes of IN at OFFSET to OUT through a buffer, for files
// between which the kernel cannot copy. Returns 1, or 0 with the failure.
int CopyThroughBuffer(int in, int64_t offset, int out, uint32_t count, int* failure) {
  constexpr uint32_t kPieceSize = 64 * 1024;
  uint8_t piece[kPieceSize];
  uint32_t left = count;
  while (left > 0) {
    uint32_t want = left < kPieceSize ? left : kPieceSize;
    uint32_t got = 0;
    if (!ReadAllAt(in, offset + (count - left), piece, want, &got) || got < want) {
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
  if (!CanHoldDocument(name)) return nullptr;
  FilePrinter* printer = new (std::nothrow) FilePrinter;
  if (printer == nullptr) return nullptr;
  printer->path = name;
  return printer;
}

int StartFileDocument(void* state, const SpoolerDocInfo* info, const char*) {
  if (!IsEmptyText(info->output_file)) return 1;
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  printer->fd = CreateOutputFile(printer->path.c_str());
  return printer->fd >= 0 ? 1 : 0;
}

int FilePage(void*) { return 1; }

int WriteFileDocument(void* state, const void* bytes, uint32_t count) {
  return WriteAll(static_cast<FilePrinter*>(state)->fd, bytes, count);
}

int FileTakesFile(void*) { return 1; }

int WriteFileDocumentFromFile(void* state, int fd, int64_t offset, uint32_t count, int* failure) {
  return CopyFileToOutput(fd, offset, static_cast<FilePrinter*>(state)->fd, count, failure);
}

// Closes the document's file. Returns 1, or 0 when closing failed (the last
// bytes may not have reached the file).
int EndFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  int result = CloseFile(printer->fd);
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

int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, int* failure) {
  off64_t from = offset;
  uint32_t left = count;
  bool use_sendfile = false;
  while (left > 0) {
    ssize_t done = use_sendfile ? sendfile(out, in, &from, left)
                                : copy_file_range(in, &from, out, nullptr, left, 0);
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
    // Nothing more came: either the file ended early or the write failed.
    struct stat info;
    bool short_file = done == 0 || (fstat(in, &info) == 0 && info.st_size < offset + count);
    *failure = short_file ? SPOOLER_READ_FAILED : SPOOLER_WRITE_FAILED;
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
    close(fd);
    return -1;
  }
  return fd;
}
