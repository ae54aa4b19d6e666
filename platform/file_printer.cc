#include "platform/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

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

int CreateOutputFile(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
}
