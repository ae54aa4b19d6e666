// SPDX-License-Identifier: Apache-2.0
// A printer that takes every byte and keeps only their count: what a job
// would send, worked out by the job writer itself without a device. It is a
// kind of printer of its own (platform/printer.h), made by
// OpenCountingPrinter and never by name. Bytes sent straight from a file are
// counted without being read, once the file is known to hold them, so that
// counting a large job costs no page data. A document that goes to an output
// file is written there, and its bytes are not counted.
#pragma once

#include <cstdint>

#include "platform/printer.h"
#include "spooler.h"

struct CountingPrinter {
  uint64_t bytes = 0;  // every byte written so far
  // The size last found of the file that bytes were counted from, so that
  // a job's many pages cost one look at it.
  SpoolerFileHandle sized_fd = -1;
  int64_t size = 0;
};

extern const PrinterKind kCountingPrinterKind;

// Each system's side: the size of the open file HANDLE into *SIZE. Returns
// 1, or 0 when it cannot be had.
int SizeOfFileHandle(SpoolerFileHandle handle, int64_t* size);

// Opens a spooler handle on COUNTING, which the caller keeps alive and reads
// after the close. Returns the handle, or null when no memory is left.
SpoolerPrinter* OpenCountingPrinter(CountingPrinter* counting);
