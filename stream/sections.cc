// SPDX-License-Identifier: Apache-2.0
#include "stream/sections.h"

#include <cstring>
#include <memory>
#include <new>

#include "stream/command_record.h"
#include "stream/format_failure.h"

namespace {

constexpr char kNoJobStart[] = "not a spool file: no job-start marker";

bool IsMarker(const uint8_t* bytes, const uint8_t* marker) {
  return bytes[0] == marker[0] && bytes[1] == marker[1] && bytes[2] == marker[2];
}

// Reads exactly COUNT bytes at POSITION. Returns 1, or 0 on a failed or short
// read.
int ReadExactlyAt(SpoolFile* file, uint32_t position, uint8_t* bytes, uint32_t count) {
  uint32_t got = 0;
  return ReadSpoolFileAt(file, position, bytes, count, &got) == 1 && got == count;
}

// Finds the lowest offset of the job-start marker in a file of SIZE bytes
// (at least 3). The search reads blocks that overlap by two bytes, so a
// marker across two blocks is found; the offsets examined and the failure at
// the end of the file are those of a search that reads three bytes at each
// offset. Returns 1 with *found set, 1 with *found kNotSet when there is
// none, or 0 when the file cannot be read.
int FindJobStart(SpoolFile* file, uint32_t size, uint8_t* block, uint32_t block_size,
                 uint32_t* found) {
  *found = kNotSet;
  uint32_t position = 0;
  for (;;) {
    uint32_t left = size - position;
    uint32_t want = left < block_size ? left : block_size;
    if (want < kMarkerSize) return 1;
    if (!ReadExactlyAt(file, position, block, want)) return 0;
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
        return 1;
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
    // The candidates, from the highest down, are the escape bytes.
    for (size_t i = span - kMarkerSize + 1; i-- > 0;) {
      if (block[i] == kEscape && IsMarker(block + i, kEndOfJobMarker)) {
        *found = start + static_cast<uint32_t>(i);
        return 1;
      }
    }
    if (start == 1) break;
    end = start + (kMarkerSize - 1);
  }
  return 1;
}

}  // namespace

int LocateSections(SpoolFile* file, SpoolSections* sections, const SendState* state,
                   StatusCode* status) {
  return LocateSectionsInBlocks(file, sections, kSearchBlockSize, state, status);
}

int LocateSectionsInBlocks(SpoolFile* file, SpoolSections* sections, uint32_t block_size,
                           const SendState* state, StatusCode* status) {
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
    ReportFormatReason(state, file, kNoJobStart);
    *status = kStatusFile;
    return 0;
  }
  // The search block holds at least a marker and at most the whole file.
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

  uint32_t body_start = kNotSet;
  if (!FindJobStart(file, size, block, block_size, &body_start)) {
    *status = kStatusFile;
    return 0;
  }
  if (body_start == kNotSet) {
    ReportFormatReason(state, file, kNoJobStart);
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
