// SPDX-License-Identifier: Apache-2.0
#include "stream/command_record.h"

// Lays out numbers and whole records low byte first in buffers the caller owns. The byte and word
// writers place the head first and put the value behind it at offset 4.
void EncodeWord(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value & 0xFF);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void EncodeLong(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

size_t PutRecordHead(uint8_t* out, uint16_t length, uint8_t letter) {
  out[0] = kEscape;
  EncodeWord(out + 1, length);
  out[3] = letter;
  return kRecordHeadSize;
}

size_t PutByteRecord(uint8_t* out, uint8_t letter, uint8_t value) {
  // L counts the letter too, so one value byte gives 2.
  PutRecordHead(out, 2, letter);
  out[4] = value;
  return 5;
}

size_t PutWordRecord(uint8_t* out, uint8_t letter, uint16_t value) {
  PutRecordHead(out, 3, letter);
  EncodeWord(out + 4, value);
  return 6;
}
