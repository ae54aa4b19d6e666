#include "sender/sections.h"

#include <cstring>
#include <memory>
#include <new>

#include "sender/block_buffer.h"
#include "stream/command_record.h"

SearchSettings g_search_settings;

namespace {

bool IsMarker(const uint8_t* bytes, const uint8_t* marker) {
  return bytes[0] == marker[0] && bytes[1] == marker[1] && bytes[2] == marker[2];
}

// Reads exactly COUNT bytes at POSITION; false on a failed or short read.
bool ReadExactlyAt(SpoolFile* file, uint32_t position, uint8_t* bytes, uint32_t count) {
  uint32_t got = 0;
  return ReadSpoolFileAt(file, position, bytes, count, &got) == 1 && got == count;
}

// Reads exactly COUNT bytes at the file's position; false on a failed or
// short read.
bool ReadExactly(SpoolFile* file, uint8_t* bytes, uint32_t count) {
  uint32_t got = 0;
  return ReadSpoolFile(file, bytes, count, &got) == 1 && got == count;
}

// Finds the lowest offset of the job-start marker in a file of SIZE bytes
// (at least 3). The search reads blocks that overlap by two bytes, so a
// marker across two blocks is found; the offsets examined and the failure at
// the end of the file are those of a search that reads three bytes at each
// offset. Returns false when the file cannot be read or holds no marker.
bool FindJobStart(SpoolFile* file, uint32_t size, uint8_t* block, uint32_t block_size,
                  uint32_t* found) {
  uint32_t position = 0;
  for (;;) {
    uint32_t left = size - position;
    uint32_t want = left < block_size ? left : block_size;
    if (want < kMarkerSize) return false;
    if (!ReadExactlyAt(file, position, block, want)) return false;
    // Only an escape byte can start the marker: memchr finds the candidates
    // many bytes at a time.
    const uint8_t* candidate = block;
    const uint8_t* last = block + (want - kMarkerSize);
    while (candidate <= last) {
      const void* escape = memchr(candidate, kEscape, static_cast<size_t>(last - candidate) + 1);
      if (escape == nullptr) break;
      candidate = static_cast<const uint8_t*>(escape);
      if (IsMarker(candidate, kJobStartMarker)) {
        *found = position + static_cast<uint32_t>(candidate - block);
        return true;
      }
      candidate++;
    }
    position += want - (kMarkerSize - 1);
  }
}

// Finds the highest offset from 1 to SIZE - 3 that holds the end-of-job
// marker, reading overlapping blocks from the end of the file backwards.
// Returns 1 with *found set, 1 with *found kNotSet when there is none, or 0
// when the file cannot be read.
int FindEndOfJob(SpoolFile* file, uint32_t size, uint8_t* block, uint32_t block_size,
                 uint32_t* found) {
  *found = kNotSet;
  uint32_t end = size;  // the block covers [start, end), never offset 0
  while (end - 1 >= kMarkerSize) {
    uint32_t span = end - 1 < block_size ? end - 1 : block_size;
    uint32_t start = end - span;
    if (!ReadExactlyAt(file, start, block, span)) return 0;
    // The candidates, from the highest down, are the escape bytes that
    // memrchr finds.
    size_t candidates = span - kMarkerSize + 1;
    while (candidates > 0) {
      const void* escape = memrchr(block, kEscape, candidates);
      if (escape == nullptr) break;
      size_t i = static_cast<size_t>(static_cast<const uint8_t*>(escape) - block);
      if (IsMarker(block + i, kEndOfJobMarker)) {
        *found = start + static_cast<uint32_t>(i);
        return 1;
      }
      candidates = i;
    }
    if (start == 1) break;
    end = start + (kMarkerSize - 1);
  }
  return 1;
}

}  // namespace

int LocateSections(SpoolFile* file, SpoolSections* sections, StatusCode* status) {
  if (sections == nullptr) {
    *status = kStatusNoSections;
    return 0;
  }
  sections->prefix_start = kNotSet;
  sections->prefix_length = 0;
  sections->trailer_start = kNotSet;
  sections->trailer_length = 0;
  sections->body_start = kNotSet;
  if (file == nullptr) {
    *status = kStatusFile;
    return 0;
  }
  uint32_t size = SpoolFileSize(file);
  if (size == kInvalidSize) {
    *status = kStatusFile;
    return 0;
  }

  if (size < kMarkerSize) {
    *status = kStatusFile;
    return 0;
  }
  // The search block holds at least a marker and at most the whole file.
  uint32_t block_size = g_search_settings.block_size;
  if (block_size < kMarkerSize) block_size = kMarkerSize;
  if (block_size > size) block_size = size;
  std::unique_ptr<uint8_t[]> search_block(new (std::nothrow) uint8_t[block_size]);
  uint8_t* block = search_block.get();
  if (block == nullptr || !ReadExactlyAt(file, 0, block, kMarkerSize)) {
    *status = kStatusFile;
    return 0;
  }
  if (block[0] == kPrefixSignature[0] && block[1] == kPrefixSignature[1]) {
    sections->prefix_start = 0;
  }

  uint32_t body_start = 0;
  if (!FindJobStart(file, size, block, block_size, &body_start)) {
    *status = kStatusFile;
    return 0;
  }
  sections->prefix_length = body_start;
  sections->body_start = body_start;

  // The end-of-job marker at the highest offset defines the trailer, wherever
  // it stands; offset 0 is never examined.
  uint32_t end_of_job = kNotSet;
  if (!FindEndOfJob(file, size, block, block_size, &end_of_job)) {
    *status = kStatusFile;
    return 0;
  }
  if (end_of_job != kNotSet && end_of_job + kMarkerSize < size) {
    sections->trailer_start = end_of_job + kMarkerSize;
    sections->trailer_length = size - end_of_job - kMarkerSize;
  }
  return 1;
}

uint32_t SeekSection(SpoolFile* file, uint32_t offset, uint32_t kind,
                     const SpoolSections* sections) {
  if (sections == nullptr) return kInvalidPosition;
  uint32_t start = kNotSet;
  if (kind == kSectionPrefix) start = sections->prefix_start;
  if (kind == kSectionTrailer) start = sections->trailer_start;
  if (kind == kSectionBody) start = sections->body_start;
  if (start == kNotSet) return kInvalidPosition;
  return SeekSpoolFile(file, static_cast<int64_t>(start) + offset, SeekOrigin::kBegin);
}

int CopySection(SpoolFile* file, PrinterChannel printer, uint32_t kind,
                const SpoolSections* sections, StatusCode* status) {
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
  int sent = WritePrinterFromFile(printer, file, length);
  if (sent == kOnlyFromMemory) {
    std::unique_ptr<uint8_t[]> section(new (std::nothrow) uint8_t[length]);
    if (!section) {
      *status = kStatusMemory;
      return 0;
    }
    sent = ReadExactly(file, section.get(), length) ? WritePrinter(printer, section.get(), length)
                                                    : kShortFile;
  }
  if (sent == kShortFile) *status = kStatusFile;
  if (sent == 0) *status = kStatusDocument;
  return sent == 1 ? 1 : 0;
}

namespace {

// Sends COUNT bytes in the blocks of a copy, each straight from the spool
// file. Returns 1; 0 when a block failed; kOnlyFromMemory, having sent
// nothing, when the printer cannot take them so.
int SendBlocksFromFile(SpoolFile* file, PrinterChannel printer, uint32_t count) {
  uint32_t left = count;
  do {
    uint32_t piece = left > kBlockSize ? kBlockSize : left;
    int sent = WritePrinterFromFile(printer, file, piece);
    if (sent == kOnlyFromMemory && left == count) return kOnlyFromMemory;
    if (sent != 1) return 0;
    left -= piece;
  } while (left > 0);
  return 1;
}

}  // namespace

bool CopyFileRange(SpoolFile* file, PrinterChannel* printer, uint32_t count, bool strict) {
  int direct = SendBlocksFromFile(file, *printer, count);
  if (direct != kOnlyFromMemory) return direct == 1;

  // One buffer serves every block of the copy. While a strict copy moves
  // full blocks it sits in the block buffer slot, where a failure leaves it.
  uint32_t buffer_size = count < kBlockSize ? count : kBlockSize;
  uint8_t* buffer = new (std::nothrow) uint8_t[buffer_size > 0 ? buffer_size : 1];
  if (buffer == nullptr) return false;
  if (strict) {
    ReleaseBlockBuffer();
    g_block_buffer.block = buffer;
  }

  uint32_t left = count;
  while (left > kBlockSize) {
    if (!ReadExactly(file, buffer, kBlockSize) || !WritePrinter(*printer, buffer, kBlockSize)) {
      if (!strict) delete[] buffer;
      return false;
    }
    left -= kBlockSize;
  }
  if (strict) g_block_buffer.block = nullptr;

  // The last piece, 0 to 512 KiB.
  bool sent = ReadExactly(file, buffer, left) && WritePrinter(*printer, buffer, left);
  delete[] buffer;
  return sent;
}
