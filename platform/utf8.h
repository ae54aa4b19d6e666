// SPDX-License-Identifier: Apache-2.0
// UTF-8 as the system reads it in texts from outside (document titles,
// spool-file bytes) and control bytes as no line of text shows them: one
// validation and one test for control bytes, for every part that shows or
// sends such text.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether BYTE is an ASCII control character (C0 or DEL).
inline bool IsControlByte(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// The length in bytes of the well-formed UTF-8 character at TEXT (LEFT bytes
// left, at least 1), with its code point in *CODE_POINT (may be null); 0
// when the bytes there form none: a stray or cut-short sequence, an
// overlong form, a surrogate or a value past U+10FFFF.
size_t Utf8CharacterLength(const uint8_t* text, size_t left, uint32_t* code_point);
