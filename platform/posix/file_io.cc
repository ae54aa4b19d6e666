// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spooler.h"

// Both *SIZE and *FD are set only on success; on failure no descriptor stays open.
int OpenRegularFile(const char* path, int* fd, int64_t* size, int* error_number) {
  // O_NONBLOCK keeps a FIFO from holding the open; it is refused below, and a
  // regular file reads the same either way.
  int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (opened < 0) {
    *error_number = errno;
    return 0;
  }
  struct stat info;
  bool sized = fstat(opened, &info) == 0;
  // The check looks at the opened descriptor, not at PATH again, so it holds for the very file
  // that will be read.
  if (!sized || !S_ISREG(info.st_mode) || info.st_size < 0) {
    *error_number = sized ? kNotRegularFile : errno;
    close(opened);
    return 0;
  }
  int flags = fcntl(opened, F_GETFL);
  if (flags >= 0) fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = info.st_size;
  *fd = opened;
  return 1;
}

int ReadAllAt(int fd, int64_t offset, void* bytes, uint32_t count, uint32_t* done) {
  uint8_t* out = static_cast<uint8_t*>(bytes);
  *done = 0;
  // After a short read the rest is asked for: 60 of 100 bytes read at offset 500 leaves 40 to read
  // at 560. The descriptor's own position does not move.
  while (*done < count) {
    if (SpoolerInterrupted()) {
      errno = EINTR;
      return 0;
    }
    ssize_t got = pread(fd, out + *done, count - *done, static_cast<off_t>(offset) + *done);
    if (got < 0) {
      // Retrying passes the check above again, so a signal that ended the send stops the loop and
      // another one does not.
      if (errno == EINTR) continue;
      return 0;
    }
    // The end of the file is a success with *DONE below COUNT, so callers must compare the two.
    if (got == 0) break;
    *done += static_cast<uint32_t>(got);
  }
  return 1;
}

int WriteAll(int fd, const void* bytes, uint32_t count) {
  const uint8_t* next = static_cast<const uint8_t*>(bytes);
  uint32_t left = count;
  while (left > 0) {
    if (SpoolerInterrupted()) {
      errno = EINTR;
      return 0;
    }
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

// Not retried on EINTR, since Linux has released the descriptor by then.
int CloseFile(int fd) { return close(fd) == 0 ? 1 : 0; }

int RemoveFile(const char* path, int* error_number) {
  if (unlink(path) == 0) return 1;
  if (error_number != nullptr) *error_number = errno;
  return 0;
}
