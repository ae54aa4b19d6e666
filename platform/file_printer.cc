#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <string>

#include "platform/printer.h"

KernelCopyFaults g_kernel_copy_faults;

namespace {

// Reports that the file open as IN cannot be read, with its path.
void ReportUnreadable(int in, int error) {
  std::string link = "/proc/self/fd/" + std::to_string(in);
  char path[PATH_MAX];
  ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
  if (length < 0) length = 0;
  path[length] = '\0';
  SpoolerReportFile(length > 0 ? path : link.c_str(), error);
}

// Whether the file IN still has a byte to read at OFFSET: 1, 0 at its end,
// -1 when reading fails (errno set).
int ProbeByte(int in, off64_t offset) {
  if (g_kernel_copy_faults.unreadable) {
    errno = EIO;
    return -1;
  }
  uint8_t byte = 0;
  ssize_t got = -1;
  do {
    got = pread(in, &byte, 1, offset);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : (got > 0 ? 1 : 0);
}

}  // namespace

int WriteWholeBuffer(int fd, const void* bytes, uint32_t count) {
  const uint8_t* next = static_cast<const uint8_t*>(bytes);
  uint32_t left = count;
  while (left > 0) {
    ssize_t done = write(fd, next, left);
    if (done < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (done == 0) {
      errno = EIO;  // nothing taken and no error given
      return 0;
    }
    next += done;
    left -= static_cast<uint32_t>(done);
  }
  return 1;
}

int CopyFileToOutput(int in, int64_t offset, int fd, uint32_t count) {
  off64_t from = offset;
  uint32_t left = count;
  bool use_sendfile = false;
  while (left > 0) {
    ssize_t done = -1;
    if (g_kernel_copy_faults.fail_copy) {
      errno = EIO;
    } else {
      done = use_sendfile ? sendfile(fd, in, &from, left)
                          : copy_file_range(in, &from, fd, nullptr, left, 0);
    }
    if (done > 0) {
      left -= static_cast<uint32_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // Not every pair of files can be copied between in the kernel: try the
    // other way, and if neither serves, let the caller copy through memory.
    bool unsupported = done < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS ||
                                    errno == EOPNOTSUPP || errno == EBADF);
    if (unsupported && left == count) {
      if (!use_sendfile) {
        use_sendfile = true;
        continue;
      }
      return -1;
    }
    // Nothing more came. The kernel's error does not say which side failed:
    // a read of one byte where the copy stopped tells whether the file ended
    // early, cannot be read, or was readable, so that the write was refused.
    if (done == 0) return -2;
    int copy_error = errno;
    int probe = ProbeByte(in, from);
    if (probe < 0) {
      ReportUnreadable(in, errno);
      return -2;
    }
    if (probe == 0) return -2;
    errno = copy_error;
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
