/*
 * Wraps a caller's counter as a spooler handle and counts file ranges against a cached file size.
 */
#include "platform/counting_printer.h"

#include <sys/stat.h>

#include <new>

#include "platform/printer.h"

SpoolerPrinter* OpenCountingPrinter(CountingPrinter* counting) {
  SpoolerPrinter* printer = new (std::nothrow) SpoolerPrinter;
  if (printer == nullptr) return nullptr;
  printer->kind = PrinterKind::kCounting;
  printer->counting = counting;
  return printer;
}

int CountFileBytes(CountingPrinter* counting, int fd, int64_t offset, uint32_t count) {
  if (offset < 0) return -2;
  // With size 100 cached, offset 90 leaves 10 bytes, so a count of 20 measures the file again.
  if (fd != counting->sized_fd || counting->size - offset < static_cast<int64_t>(count)) {
    struct stat info;
    if (fstat(fd, &info) != 0) return -2;
    counting->sized_fd = fd;
    counting->size = info.st_size;
  }
  // Subtracting avoids overflow in offset + count; a failure leaves the total unchanged.
  if (counting->size < offset || counting->size - offset < static_cast<int64_t>(count)) return -2;
  counting->bytes += count;
  return 1;
}
