// The sections of a spool file: an optional prefix that begins with the
// prefix signature, the body from the job-start marker to the end-of-job
// marker, and an optional trailer after it. The prefix and the trailer go to
// the printer unchanged; byte ranges of the file go in 512 KiB blocks.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "sender/status.h"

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
// Tests make it small to put block boundaries where they want them.
struct SearchSettings {
  uint32_t block_size = 512 * 1024;
};
extern SearchSettings g_search_settings;

enum SectionKind : uint32_t { kSectionPrefix = 1, kSectionTrailer = 2, kSectionBody = 4 };

// Finds the sections of FILE. Returns 1, or 0 with status 65535 (no record)
// or 3 (no handle, no size, a failed read, no job-start marker).
int LocateSections(SpoolFile* file, SpoolSections* sections, StatusCode* status);
// Moves FILE to OFFSET past the start of section KIND. Returns the new file
// position, or kInvalidPosition when the start is not set, the kind selects
// nothing, no record is given or the move fails.
uint32_t SeekSection(SpoolFile* file, uint32_t offset, uint32_t kind,
                     const SpoolSections* sections);
// Sends the prefix or the trailer whole in one write. Returns 1 when sent or
// empty; 0 with status 3 (no start, a failed or short read), 8 (no memory)
// or 11 (the write failed).
int CopySection(SpoolFile* file, PrinterChannel printer, uint32_t kind,
                const SpoolSections* sections, StatusCode* status);
// Sends COUNT bytes from FILE's position in blocks of 512 KiB. Returns true,
// or false when a read or write fails, a read is short or no buffer can be
// had. A strict copy holds its buffer in the block buffer slot, where a
// failure leaves it for the closing of the job.
bool CopyFileRange(SpoolFile* file, PrinterChannel* printer, uint32_t count, bool strict);
