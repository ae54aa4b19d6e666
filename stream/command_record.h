// SPDX-License-Identifier: Apache-2.0
// The device's escape-record language.
//
// A command record is
//   offset 0  1 byte   escape 0x1B
//   offset 1  2 bytes  length L, little-endian: the letter and the payload
//   offset 3  1 byte   the command letter
//   offset 4  L-1      payload; multi-byte numbers little-endian
// and so occupies L+3 bytes. Three fixed markers are not records: the
// job-start marker 1B 27 31 opens the body, the end-of-job marker 1B 00 00
// (a record head with L = 0 and no letter) closes it, and a file that has
// a prefix begins with the prefix signature 1B 25.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint32_t kMarkerSize = 3;
inline constexpr uint32_t kRecordHeadSize = 4;
inline constexpr uint8_t kJobStartMarker[kMarkerSize] = {0x1B, 0x27, 0x31};
inline constexpr uint8_t kEndOfJobMarker[kMarkerSize] = {0x1B, 0x00, 0x00};
inline constexpr uint8_t kPrefixSignature[2] = {0x1B, 0x25};

// The first record after the job-start marker starts at this body offset.
inline constexpr uint32_t kFirstRecordOffset = kMarkerSize;

// Command letters, case-sensitive.
namespace letter {
// job header
inline constexpr uint8_t A = 'A', B = 'B', F = 'F', G = 'G', H = 'H', I = 'I', K = 'K', L = 'L',
                         N = 'N', O = 'O', R = 'R', c = 'c', d = 'd', o = 'o', s = 's', t = 't',
                         u = 'u', v = 'v', w = 'w', x = 'x';
// page settings
inline constexpr uint8_t j = 'j', a = 'a', b = 'b', k = 'k', l = 'l', M = 'M', m = 'm', g = 'g';
// page data; f ends a page
inline constexpr uint8_t h = 'h', q = 'q', f = 'f';
// written only by the system
inline constexpr uint8_t C = 'C', D = 'D', p = 'p';
}  // namespace letter

// The head of one record, taken apart.
struct RecordHead {
  uint8_t escape = 0;
  uint16_t length = 0;  // L
  uint8_t letter = 0;
};

// Little-endian numbers, by bytes. The decoders are inline: the page scan
// takes apart every record head of a job with them.
inline uint16_t DecodeWord(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
inline uint32_t DecodeLong(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
void EncodeWord(uint8_t* out, uint16_t value);
void EncodeLong(uint8_t* out, uint32_t value);

// Takes apart the four bytes of a record head, loaded as one number: bytes
// read back one by one right after the reader stored the four stall the
// processor, once for every record of a job.
inline RecordHead DecodeRecordHead(const uint8_t* bytes) {
  uint32_t word = DecodeLong(bytes);
  RecordHead head;
  head.escape = static_cast<uint8_t>(word);
  head.length = static_cast<uint16_t>(word >> 8);
  head.letter = static_cast<uint8_t>(word >> 24);
  return head;
}

// Record writers: each fills OUT and returns the count of bytes it filled.
// A head alone: escape, L, letter (4 bytes).
size_t PutRecordHead(uint8_t* out, uint16_t length, uint8_t letter);
// A record with a one-byte value, L = 2 (5 bytes).
size_t PutByteRecord(uint8_t* out, uint8_t letter, uint8_t value);
// A record with a word value, L = 3 (6 bytes).
size_t PutWordRecord(uint8_t* out, uint8_t letter, uint16_t value);
