// SPDX-License-Identifier: Apache-2.0
// The sections of a spool file: an optional prefix that begins with the
// prefix signature, the body from the job-start marker to the end-of-job
// marker, and an optional trailer after it. The locator finds them with two
// marker searches; SeekSection moves the file to a place inside one.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "stream/status.h"

struct SendState;

inline constexpr uint32_t kNotSet = 0xFFFFFFFF;

// Where the sections lie: six 32-bit fields, offsets from the start of the
// file; kNotSet in a start field means that the start is not set.
struct SpoolSections {
  uint32_t size = 0;            // the record's own size, 24
  uint32_t prefix_start = 0;    // 0 when the file begins with the prefix signature
  uint32_t prefix_length = 0;   // bytes before the body
  uint32_t trailer_start = 0;   // first byte after the end-of-job marker
  uint32_t trailer_length = 0;  // bytes from the trailer start to the end of the file
  uint32_t body_start = 0;      // the job-start marker
};
inline constexpr uint32_t kSpoolSectionsSize = 24;

// The marker searches read the file in blocks of this size, held in memory.
inline constexpr uint32_t kSearchBlockSize = 512 * 1024;

enum SectionKind : uint32_t { kSectionPrefix = 1, kSectionTrailer = 2, kSectionBody = 4 };

// Finds the sections of FILE, telling a format failure in the send STATE
// (null: one without observers). Returns 1, or 0 with status 65535 (no
// record) or 3 (no handle, no size, a failed read, no job-start marker).
int LocateSections(SpoolFile* file, SpoolSections* sections, const SendState* state,
                   StatusCode* status);
// LocateSections with search blocks of BLOCK_SIZE bytes (at least a marker's
// size, at most the file's); tests choose it to place block boundaries.
int LocateSectionsInBlocks(SpoolFile* file, SpoolSections* sections, uint32_t block_size,
                           const SendState* state, StatusCode* status);
// Moves FILE to OFFSET past the start of section KIND. Returns the new file
// position, or kInvalidPosition when the start is not set, the kind selects
// nothing, no record is given or the move fails.
uint32_t SeekSection(SpoolFile* file, uint32_t offset, uint32_t kind,
                     const SpoolSections* sections);
