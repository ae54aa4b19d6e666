// SPDX-License-Identifier: Apache-2.0
#include "sender/section_copy.h"

#include <memory>
#include <new>

#include "sender/block_buffer.h"

namespace {

// Reads exactly COUNT bytes at the file's position. Returns 1, or 0 on a
// failed or short read.
int ReadExactly(SpoolFile* file, uint8_t* bytes, uint32_t count) {
  uint32_t got = 0;
  return ReadSpoolFile(file, bytes, count, &got) == 1 && got == count;
}

}  // namespace

int CopySection(SpoolFile* file, PrinterChannel* printer, uint32_t kind,
                const SpoolSections* sections, SendState* state, StatusCode* status) {
  uint32_t length = 0;
  if (kind == kSectionPrefix) length = sections->prefix_length;
  if (kind == kSectionTrailer) length = sections->trailer_length;
  if (length == 0) return 1;

  if (SeekSection(file, 0, kind, sections) == kInvalidPosition) {
    *status = kStatusFile;
    return 0;
  }
  // A printer that writes to a file takes the section straight from the
  // spool file, in one write; any other gets it through one buffer.
  if (PrinterTakesFile(printer)) {
    return WritePrinterFromFile(printer, file, length, kStatusDocument, state, status);
  }
  std::unique_ptr<uint8_t[]> section(new (std::nothrow) uint8_t[length]);
  if (!section) {
    *status = kStatusMemory;
    return 0;
  }
  if (!ReadExactly(file, section.get(), length)) {
    *status = kStatusFile;
    return 0;
  }
  if (!WritePrinter(printer, section.get(), length, state)) {
    *status = kStatusDocument;
    return 0;
  }
  return 1;
}

namespace {

// Sends COUNT bytes in the blocks of a copy, each straight from the spool
// file. Returns 1, or 0 with status 10 when a block failed.
int SendBlocksFromFile(SpoolFile* file, PrinterChannel* printer, uint32_t count, SendState* state,
                       StatusCode* status) {
  uint32_t left = count;
  do {
    uint32_t piece = left > kBlockSize ? kBlockSize : left;
    StatusCode failure = kStatusNone;
    if (!WritePrinterFromFile(printer, file, piece, kStatusPrinter, state, &failure)) {
      *status = kStatusPrinter;
      return 0;
    }
    left -= piece;
  } while (left > 0);
  return 1;
}

}  // namespace

int CopyFileRange(SpoolFile* file, PrinterChannel* printer, uint32_t count, bool strict,
                  SendState* state, StatusCode* status) {
  if (PrinterTakesFile(printer)) return SendBlocksFromFile(file, printer, count, state, status);

  // One buffer serves every block of the copy. While a strict copy moves
  // full blocks it sits in the block buffer slot, where a failure leaves it.
  uint32_t buffer_size = count < kBlockSize ? count : kBlockSize;
  uint8_t* buffer = new (std::nothrow) uint8_t[buffer_size > 0 ? buffer_size : 1];
  if (buffer == nullptr) {
    *status = kStatusPrinter;
    return 0;
  }
  if (strict) {
    ReleaseBlockBuffer(state);
    state->block_buffer.block = buffer;
  }

  uint32_t left = count;
  while (left > kBlockSize) {
    if (!ReadExactly(file, buffer, kBlockSize) ||
        !WritePrinter(printer, buffer, kBlockSize, state)) {
      if (!strict) delete[] buffer;
      *status = kStatusPrinter;
      return 0;
    }
    left -= kBlockSize;
  }
  if (strict) state->block_buffer.block = nullptr;

  // The last piece, 0 to 512 KiB.
  bool sent = ReadExactly(file, buffer, left) && WritePrinter(printer, buffer, left, state);
  delete[] buffer;
  if (!sent) {
    *status = kStatusPrinter;
    return 0;
  }
  return 1;
}
