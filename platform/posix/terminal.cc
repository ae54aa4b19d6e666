// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

// Tells whether standard error is a terminal, reads a clock that setting the wall time does not
// move, and writes to standard error, resuming after signals and short writes but dropping the
// rest on any other failure.
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

uint64_t SteadyMilliseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void WriteStandardError(const char* text, size_t length) {
  while (length > 0) {
    ssize_t wrote = write(STDERR_FILENO, text, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text += wrote;
    length -= static_cast<size_t>(wrote);
  }
}
