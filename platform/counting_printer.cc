// SPDX-License-Identifier: Apache-2.0
#include "platform/counting_printer.h"

#include <new>

namespace {

CountingPrinter* Counting(void* state) { return static_cast<CountingPrinter*>(state); }

// Counting printers are made by OpenCountingPrinter, never by name.
void* OpenByName(const char*) { return nullptr; }

int Write(void* state, const void*, uint32_t count) {
  Counting(state)->bytes += count;
  return 1;
}

// Counts COUNT bytes of FILE at OFFSET; refused as a failed read, as a copy
// from the file would be, when FD holds fewer. The file is taken not to
// shrink while its bytes are counted.
int WriteFromFile(void* state, SpoolerFileHandle file, int64_t offset, uint32_t count,
                  int* failure) {
  CountingPrinter* counting = Counting(state);
  SpoolerFileHandle fd = file;
  if (offset >= 0 &&
      (fd != counting->sized_fd || counting->size - offset < static_cast<int64_t>(count))) {
    int64_t size = 0;
    if (SizeOfFileHandle(fd, &size)) {
      counting->sized_fd = fd;
      counting->size = size;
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

}  // namespace

// Nothing is held back, and the count belongs to the caller, which reads it
// after the close.
const PrinterKind kCountingPrinterKind = {
    .open = OpenByName,
    .write = Write,
    .write_from_file = WriteFromFile,
};

SpoolerPrinter* OpenCountingPrinter(CountingPrinter* counting) {
  // Made here rather than by NewPrinter, so that the send library and the
  // program, which take the spooler's calls from libspooler.so, get none of
  // the printer dispatch's code and state copied in with the counting
  // printer.
  SpoolerPrinter* printer = new (std::nothrow) SpoolerPrinter;
  if (printer == nullptr) return nullptr;
  printer->kind = &kCountingPrinterKind;
  printer->state = counting;
  return printer;
}
