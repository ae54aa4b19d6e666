#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/printer.h"

int WriteWholeBuffer(int fd, const void* bytes, uint32_t count) {
  const uint8_t* next = static_cast<const uint8_t*>(bytes);
  uint32_t left = count;
  while (left > 0) {
    ssize_t done = write(fd, next, left);
    if (done < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (done == 0) return 0;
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
    ssize_t done = use_sendfile ? sendfile(fd, in, &from, left)
                                : copy_file_range(in, &from, fd, nullptr, left, 0);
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
    // Nothing more came: either the file ended early or the write failed.
    struct stat info;
    bool short_file = done == 0 || (fstat(in, &info) == 0 && info.st_size < offset + count);
    return short_file ? -2 : 0;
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
