// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/counting_printer.h"

#include <sys/stat.h>

namespace {

CountingPrinter* Counting(void* state) { return static_cast<CountingPrinter*>(state); }

// Counting printers are made by OpenCountingPrinter, never by name.
void* OpenByName(const char*) { return nullptr; }

int StartDocument(void*, const SpoolerDocInfo*, const char*) { return 1; }

int Page(void*) { return 1; }

int Write(void* state, const void*, uint32_t count) {
  Counting(state)->bytes += count;
  return 1;
}

int TakesFile(void*) { return 1; }

// Counts COUNT bytes of FD at OFFSET; refused as a failed read, as a copy
// from the file would be, when FD holds fewer. The file is taken not to
// shrink while its bytes are counted.
int WriteFromFile(void* state, SpoolerFileHandle file, int64_t offset, uint32_t count,
                  int* failure) {
  CountingPrinter* counting = Counting(state);
  int fd = static_cast<int>(file);
  if (offset >= 0 &&
      (fd != counting->sized_fd || counting->size - offset < static_cast<int64_t>(count))) {
    struct stat info;
    if (fstat(fd, &info) == 0) {
      counting->sized_fd = fd;
      counting->size = info.st_size;
    } else {
      counting->sized_fd = -1;
      counting->size = 0;
    }
  }
  if (offset < 0 || fd != counting->sized_fd || counting->size < offset ||
      counting->size - offset < static_cast<int64_t>(count)) {
    *failure = SPOOLER_READ_FAILED;
    return 0;
  }
  counting->bytes += count;
  return 1;
}

// Nothing is held back.
int Flush(void*) { return 1; }

int EndDocument(void*) { return 1; }

int AbortDocument(void*) { return 1; }

// The count belongs to the caller, which reads it after the close.
void Close(void*) {}

}  // namespace

const PrinterKind kCountingPrinterKind = {
    OpenByName,    StartDocument, Page,        Page,          Write, TakesFile,
    WriteFromFile, Flush,         EndDocument, AbortDocument, Close,
};

SpoolerPrinter* OpenCountingPrinter(CountingPrinter* counting) {
  return NewPrinter(&kCountingPrinterKind, counting);
}
