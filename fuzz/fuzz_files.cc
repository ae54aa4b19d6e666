// SPDX-License-Identifier: Apache-2.0
#include "fuzz/fuzz_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "testing/memory_spool_file.h"

// Hands a run's input to the in-memory spool file and collects its output from an anonymous memory
// file, aborting when that cannot be made or read.
void Check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "fuzz: broken check: %s\n", what);
  abort();
}

void PutSpoolFile(const uint8_t* data, size_t size) {
  // The static initializer installs once per process, before the first bytes are put.
  static const bool kInstalled = (UseMemorySpoolFile(), true);
  (void)kInstalled;
  PutMemorySpoolFile(kFuzzSpoolPath, data, size);
}

int OpenMemoryOutput() {
  int fd = memfd_create("fuzz-output", MFD_CLOEXEC);
  Check(fd >= 0, "a memory file for the output can be made");
  return fd;
}

void ReadMemoryOutput(int fd, std::vector<uint8_t>* out) {
  uint8_t chunk[65536];
  int64_t offset = 0;
  for (;;) {
    // The explicit offset starts at byte 0, wherever earlier writes left the descriptor's
    // position.
    ssize_t got = pread(fd, chunk, sizeof(chunk), offset);
    Check(got >= 0, "the memory output can be read");
    if (got == 0) break;
    // Appends: bytes already in the vector stay in front.
    out->insert(out->end(), chunk, chunk + got);
    offset += got;
  }
  close(fd);
}
