// Reads the body of a spool file forward through one in-memory block, so
// that record heads and small payloads cost no system call each. The reader
// keeps the running offset: the body offset of the next byte it reads,
// which follows every read, skip and give-back exactly.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "stream/status.h"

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
  uint8_t block[kReaderBlockSize];
};

// Starts READER on FILE at body OFFSET; reads nothing yet.
void StartRecordReader(RecordReader* reader, SpoolFile* file, uint32_t body_start, uint32_t offset);
// Reads up to COUNT bytes (at most kReaderBlockSize) at the running offset
// into OUT and moves past them; *read gets the count, less than COUNT at the
// end of the file. Returns 1, or 0 when the file cannot be read.
int ReadRecordBytes(RecordReader* reader, uint8_t* out, uint32_t count, uint32_t* read);
// Moves the running offset forward by COUNT bytes without reading them.
// Returns 1, or 0 when the position cannot be reached.
int SkipRecordBytes(RecordReader* reader, uint32_t count);
// Passes over a payload of COUNT bytes. Returns 1, or 0 with status 6 when
// the position cannot be reached: no spool file reaches that far.
int SkipPayload(RecordReader* reader, uint32_t count, StatusCode* status);
// Moves the running offset back by COUNT bytes that were just read.
void GiveBackRecordBytes(RecordReader* reader, uint32_t count);

// A look at the record heads as the job header parser and the page scan
// take them up, for a program that shows a job; a send leaves it empty.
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
extern RecordVisitor g_record_visitor;

// Shows g_record_visitor the GOT bytes of HEAD that READER has just read.
void VisitRecordHead(const RecordReader* reader, const uint8_t* head, uint32_t got, bool page_data);
