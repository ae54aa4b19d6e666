// SPDX-License-Identifier: Apache-2.0
#include "platform/utf8.h"

size_t Utf8CharacterLength(const uint8_t* text, size_t left, uint32_t* code_point) {
  uint8_t lead = text[0];
  size_t length = 0;
  uint32_t value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // Tested before the loop, so that no byte past the given length is read.
  if (length > left) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 83 95 goes from 0x3 to 0xC3 to 0x30D5.
    value = value << 6 | (text[i] & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF.
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the least three-byte
  // value 0x800, and F4 90 80 80 to 0x110000.
  if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return 0;
  }
  if (code_point != nullptr) *code_point = value;
  return length;
}
