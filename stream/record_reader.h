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
