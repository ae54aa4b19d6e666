// SPDX-License-Identifier: Apache-2.0
#include "inspect/inspect_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/spool_builder.h"

namespace {

TEST(InspectText, PrintableFormEscapesWhatIsNotPrintableUtf8) {
  struct Case {
    Bytes bytes;
    bool quote;
    const char* printable;
  };
  // A refused sequence is escaped one byte at a time, and reading resumes at the next byte, which
  // is why 0xFF does not swallow the 'A' after it. The C1 row is well-formed UTF-8 and is refused
  // for its value, 0x85.
  const Case cases[] = {
      {{'A', 'B'}, false, "AB"},
      {{0x1B, '%', 'X'}, false, "\\x1b%X"},
      {{'a', '\\', 'b'}, false, "a\\\\b"},
      {{'"', 'q'}, false, "\"q"},
      {{'"', 'q'}, true, "\\\"q"},
      {{0x0A, 0x00, 0x7F}, false, "\\x0a\\x00\\x7f"},
      {{0xE3, 0x81, 0x82}, false, "あ"},
      {{0xE3, 0x81}, false, "\\xe3\\x81"},                        // cut short
      {{0xC0, 0xAF}, false, "\\xc0\\xaf"},                        // overlong '/'
      {{0xED, 0xA0, 0x80}, false, "\\xed\\xa0\\x80"},             // a surrogate
      {{0xC2, 0x85}, false, "\\xc2\\x85"},                        // a C1 control
      {{0xF4, 0x90, 0x80, 0x80}, false, "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {{0xFF, 'A'}, false, "\\xffA"},
  };
  for (const Case& c : cases) {
    // The length is passed explicitly, so the zero byte in one row is escaped and does not end the
    // input.
    EXPECT_EQ(PrintableBytes(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.quote),
              c.printable);
  }
  const uint8_t ab[] = {'A', 'B'};
  EXPECT_EQ(HexBytes(ab, 2), "41 42");
  EXPECT_EQ(HexBytes(ab, 0), "");
  EXPECT_EQ(LetterName('c'), "c");
  EXPECT_EQ(LetterName(0x00), "\\x00");
  // LetterName escapes a space, which PrintableBytes would leave as it is, so that a blank letter
  // stays visible.
  EXPECT_EQ(LetterName(' '), "\\x20");
}

}  // namespace
