// SPDX-License-Identifier: Apache-2.0
// The physical limit of a job: a plain copy loop that reads INPUT from its
// start PASSES times in blocks of 512 KiB and writes OUT_BYTES bytes of what
// it read to OUTPUT, created or truncated, in blocks of 512 KiB. When the
// passes read fewer bytes than OUT_BYTES, the last block is written again
// until the count is reached.
//
//   baseline_copy INPUT OUTPUT PASSES OUT_BYTES
//
// Exits 0 on success, 1 when a read or a write fails.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/write_all.h"

namespace {

constexpr size_t kBlockSize = 512 * 1024;
uint8_t g_block[kBlockSize];

// Writes up to *LEFT of the COUNT bytes just read, and counts them off.
int WriteSome(int fd, size_t count, uint64_t* left) {
  size_t take = *left < count ? static_cast<size_t>(*left) : count;
  if (take == 0) return 1;
  *left -= take;
  return WriteAll(fd, g_block, take);
}

}  // namespace

int main(int argc, char** argv) {
  // An OUTPUT that looks like an option is refused rather than written.
  if (argc != 5 || argv[2][0] == '-' || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: baseline_copy INPUT OUTPUT PASSES OUT_BYTES\n");
    return 2;
  }
  int passes = std::atoi(argv[3]);
  uint64_t left = std::strtoull(argv[4], nullptr, 10);
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::perror("baseline_copy: open");
    return 1;
  }
  for (int pass = 0; pass < passes; pass++) {
    if (lseek(in, 0, SEEK_SET) != 0) return 1;
    for (;;) {
      ssize_t got = read(in, g_block, kBlockSize);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return 1;
      if (got == 0) break;
      if (!WriteSome(out, static_cast<size_t>(got), &left)) return 1;
    }
  }
  while (left > 0) {
    if (!WriteSome(out, kBlockSize, &left)) return 1;
  }
  if (close(out) != 0) return 1;
  close(in);
  return 0;
}
