// SPDX-License-Identifier: Apache-2.0
// The one write helper that the benchmark's programs share: a write that
// goes on until every byte is out.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Writes all COUNT bytes of BYTES to FD. Returns 1, or 0 when a write fails.
inline int WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return 0;
    bytes += done;
    count -= static_cast<size_t>(done);
  }
  return 1;
}
