// SPDX-License-Identifier: Apache-2.0
// Reads the body of a spool file forward through one in-memory block, so
// that record heads and small payloads cost no system call each. The reader
// keeps the running offset: the body offset of the next byte it reads,
// which follows every read, skip and give-back exactly.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/spool_file.h"
#include "stream/command_record.h"
#include "stream/format_failure.h"
#include "stream/status.h"

struct SendState;

// A look at the record heads as the job header parser and the page scan
// take them up, for a program that shows a job (SendState's visitor); a
// send leaves it empty.
// VISIT gets the body offset of a head, the GOT bytes of it that were read
// (fewer than four at the end of the file) and whether the scan takes the
// record as part of a page's data after the page's first record (h or q).
// Each of the two passes visits in file order, the scan again from body
// offset 3; a head that the scan's look-ahead gives back is visited when the
// main loop takes it up. A pass that fails has visited the head it failed
// at, if it had read one.
struct RecordVisitor {
  void (*visit)(void* context, uint32_t body_offset, const uint8_t* head, uint32_t got,
                bool page_data) = nullptr;
  void* context = nullptr;
};

inline constexpr uint32_t kReaderBlockSize = 64 * 1024;
// What the reader reads after skipping far past its block: enough for a
// record head and a few small records, without the page data around them.
inline constexpr uint32_t kReaderProbeSize = 512;

struct RecordReader {
  SpoolFile* file = nullptr;
  uint32_t body_start = 0;    // file position of body offset 0
  uint32_t offset = 0;        // the running offset
  uint32_t block_offset = 0;  // body offset of block[0]
  uint32_t block_length = 0;  // valid bytes in block
  bool skipped_far = false;   // the last move was a skip longer than a probe
  // The record whose head was taken up last, for telling a failure: its
  // head's body offset, letter and length L.
  bool has_record = false;
  uint32_t record_offset = 0;
  uint8_t record_letter = 0;
  uint16_t record_length = 0;
  // The send whose observers hear what the reader reads and where it fails,
  // with its visitor; null for none.
  const SendState* state = nullptr;
  const RecordVisitor* visitor = nullptr;
  uint8_t block[kReaderBlockSize];
};

// Starts READER on FILE at body OFFSET; reads nothing yet.
void StartRecordReader(RecordReader* reader, SpoolFile* file, uint32_t body_start, uint32_t offset);
// Whether READER's block holds the COUNT bytes at the running offset.
inline bool BlockHolds(const RecordReader* reader, uint32_t count) {
  uint32_t start = reader->offset - reader->block_offset;
  return reader->offset >= reader->block_offset && start <= reader->block_length &&
         reader->block_length - start >= count;
}
// Reads up to COUNT bytes (at most kReaderBlockSize) at the running offset
// into OUT and moves past them; *read gets the count, less than COUNT at the
// end of the file. Returns 1, or 0 when the file cannot be read.
int ReadRecordBytes(RecordReader* reader, uint8_t* out, uint32_t count, uint32_t* read);
// ReadRecordBytes for the COUNT bytes that the block holds at the running
// offset, which the page scan takes up for every record without a call;
// reads into the block when it does not hold them.
inline int TakeRecordBytes(RecordReader* reader, uint8_t* out, uint32_t count, uint32_t* read) {
  if (!BlockHolds(reader, count)) return ReadRecordBytes(reader, out, count, read);
  memcpy(out, reader->block + (reader->offset - reader->block_offset), count);
  reader->offset += count;
  reader->skipped_far = false;
  *read = count;
  return 1;
}
// Moves the running offset forward by COUNT bytes without reading them.
// Returns 1, or 0 when the position cannot be reached.
inline int SkipRecordBytes(RecordReader* reader, uint32_t count) {
  uint32_t limit = kMaxFilePosition - reader->body_start;
  if (reader->offset > limit || count > limit - reader->offset) return 0;
  reader->offset += count;
  reader->skipped_far = count > kReaderProbeSize;
  return 1;
}
// Notes the record whose four-byte head (LETTER, LENGTH) was just read as
// the one that the reading is in.
inline void NoteRecordHead(RecordReader* reader, uint8_t letter, uint16_t length) {
  reader->has_record = true;
  reader->record_offset = reader->offset - kRecordHeadSize;
  reader->record_letter = letter;
  reader->record_length = length;
}
// Passes over a payload of COUNT bytes. Returns 1, or 0 with status 6 when
// the position cannot be reached: no spool file reaches that far, so the
// record runs past its end.
inline int SkipPayload(RecordReader* reader, uint32_t count, StatusCode* status) {
  if (!SkipRecordBytes(reader, count)) {
    ReportRecordCutShort(reader);
    *status = kStatusFormat;
    return 0;
  }
  return 1;
}
// Moves the running offset back by COUNT bytes that were just read.
void GiveBackRecordBytes(RecordReader* reader, uint32_t count);

// Shows READER's visitor the GOT bytes of HEAD that READER has just read.
inline void VisitRecordHead(const RecordReader* reader, const uint8_t* head, uint32_t got,
                            bool page_data) {
  const RecordVisitor* visitor = reader->visitor;
  if (visitor == nullptr || visitor->visit == nullptr) return;
  visitor->visit(visitor->context, reader->offset - got, head, got, page_data);
}
