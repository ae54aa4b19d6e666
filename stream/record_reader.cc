// SPDX-License-Identifier: Apache-2.0
#include "stream/record_reader.h"

#include <cstring>

void StartRecordReader(RecordReader* reader, SpoolFile* file, uint32_t body_start,
                       uint32_t offset) {
  reader->file = file;
  reader->body_start = body_start;
  reader->offset = offset;
  reader->block_offset = 0;
  reader->block_length = 0;
  reader->skipped_far = false;
  reader->has_record = false;
}

int ReadRecordBytes(RecordReader* reader, uint8_t* out, uint32_t count, uint32_t* read) {
  *read = 0;
  if (count > kReaderBlockSize) return 0;
  if (!BlockHolds(reader, count)) {
    // Refill the block from the running offset. A file position beyond the
    // reachable range reads as the end of the file. After a skip longer
    // than a probe, the bytes here are most likely the head of another long
    // record whose payload is skipped too: a small read takes the head
    // without copying page data that nobody looks at.
    uint32_t want =
        reader->skipped_far && count <= kReaderProbeSize ? kReaderProbeSize : kReaderBlockSize;
    reader->block_offset = reader->offset;
    reader->block_length = 0;
    uint32_t position = reader->body_start + reader->offset;
    if (reader->offset > kMaxFilePosition - reader->body_start) return 1;
    uint32_t got = 0;
    if (!ReadSpoolFileAt(reader->file, position, reader->block, want, &got)) return 0;
    reader->block_length = got;
  }
  reader->skipped_far = false;
  uint32_t start = reader->offset - reader->block_offset;
  uint32_t available = reader->block_length - start;
  uint32_t taken = available < count ? available : count;
  memcpy(out, reader->block + start, taken);
  reader->offset += taken;
  *read = taken;
  return 1;
}

void GiveBackRecordBytes(RecordReader* reader, uint32_t count) { reader->offset -= count; }
