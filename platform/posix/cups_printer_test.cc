// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/cups_title.h"

namespace {

// Runs CupsJobTitle over a table of titles, one test for each row. A row's title goes in as bytes
// of the row's codeset, and the result is compared byte for byte with the expected UTF-8. The rows
// cover conversion, malformed input, control characters and the cut at 255 octets.
struct TitleCase {
  const char* label;
  std::string title;
  const char* codeset;
  std::string expected;
};

// Three octets long, so 85 of them fill the 255 exactly, as ReplacementsCutWhole expects.
const std::string kFffd = "\xEF\xBF\xBD";

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += piece;
  return text;
}

class CupsJobTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CupsJobTitleTest, IsUtf8OfAtMost255Octets) {
  const TitleCase& c = GetParam();
  std::string title = CupsJobTitle(c.title.c_str(), c.codeset);
  EXPECT_EQ(title, c.expected);
  EXPECT_LE(title.size(), 255u);
}

// The label becomes the end of the test's name, so it must be unique here and hold only letters,
// digits or underscores. Literals are split after an escape such as \xDF because a following 'e'
// would be read as another hex digit. CutAfterConversion shows that the limit counts converted
// octets: 200 Latin-1 bytes become 400, of which 127 pairs (254) fit and a 128th would make 256.
INSTANTIATE_TEST_SUITE_P(
    Titles, CupsJobTitleTest,
    ::testing::Values(
        TitleCase{"Ascii", "Quarterly report", "UTF-8", "Quarterly report"},
        TitleCase{"Utf8KeptWhole", "Gr\xC3\xB6\xC3\x9F\xC3\xA9 \xE5\xA0\xB1\xE5\x91\x8A", "UTF-8",
                  "Gr\xC3\xB6\xC3\x9F\xC3\xA9 \xE5\xA0\xB1\xE5\x91\x8A"},
        TitleCase{"Latin1Converted",
                  "Gr\xF6\xDF"
                  "e",
                  "ISO-8859-1",
                  "Gr\xC3\xB6\xC3\x9F"
                  "e"},
        TitleCase{"Cp932Converted", "\x83\x65\x83\x58\x83\x67", "CP932",
                  "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        TitleCase{"Cp932CutShortAtEnd", "A\x83", "CP932", "A" + kFffd},
        TitleCase{"Latin1BytesInUtf8Replaced",
                  "Gr\xF6\xDF"
                  "e",
                  "UTF-8", "Gr" + kFffd + kFffd + "e"},
        TitleCase{"OverlongAndSurrogateReplaced",
                  "a\xC0\xAF"
                  "b\xED\xA0\x80",
                  "UTF-8", "a" + kFffd + kFffd + "b" + kFffd + kFffd + kFffd},
        TitleCase{"ControlsBecomeSpaces", "line\r\n\tend\x7F", "UTF-8", "line   end "},
        TitleCase{"UnknownCodesetTakenAsUtf8", "caf\xC3\xA9", "X-NO-SUCH-CODESET", "caf\xC3\xA9"},
        TitleCase{"Empty", "", "UTF-8", ""},
        TitleCase{"CutAt255", std::string(300, 'a'), "UTF-8", std::string(255, 'a')},
        TitleCase{"CutBeforeTwoOctetChar", std::string(254, 'a') + "\xC3\xA9", "UTF-8",
                  std::string(254, 'a')},
        TitleCase{"TwoOctetCharFitsExactly", std::string(253, 'a') + "\xC3\xA9z", "UTF-8",
                  std::string(253, 'a') + "\xC3\xA9"},
        TitleCase{"CutBeforeFourOctetChar", std::string(252, 'a') + "\xF0\x9F\x98\x80", "UTF-8",
                  std::string(252, 'a')},
        TitleCase{"CutAfterConversion", std::string(200, '\xE9'), "ISO-8859-1",
                  Repeat("\xC3\xA9", 127)},
        TitleCase{"ReplacementsCutWhole", std::string(100, '\xFF'), "UTF-8", Repeat(kFffd, 85)}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.label; });

}  // namespace
