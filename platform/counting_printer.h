// A printer that takes every byte and keeps only their count: what a job
// would send, worked out by the job writer itself without a device. Bytes
// sent straight from a file are counted without being read, once the file
// is known to hold them, so that counting a large job costs no page data.
#pragma once

#include <cstdint>

#include "spooler.h"

struct CountingPrinter {
  uint64_t bytes = 0;  // every byte written so far
  // The size last found of the file that bytes were counted from, so that
  // a job's many pages cost one look at it.
  int sized_fd = -1;
  int64_t size = 0;
};

// Opens a spooler handle on COUNTING, which the caller keeps alive. Returns
// the handle, or null when no memory is left.
SpoolerPrinter* OpenCountingPrinter(CountingPrinter* counting);
// Counts COUNT bytes of the file FD at OFFSET. Returns 1, or -2 when FD
// holds fewer bytes, as a copy from the file would find. The file is taken
// not to shrink while its bytes are counted.
int CountFileBytes(CountingPrinter* counting, int fd, int64_t offset, uint32_t count);
