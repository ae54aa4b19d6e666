// SPDX-License-Identifier: Apache-2.0
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "testing/test_support.h"

namespace {

// Looks up keys with ReadProfileString in INI files and checks the value or fallback it copies and
// the count it returns. Cases about a file's content go through LookUp, which writes the content
// to a new temporary folder and reads it back with a fixed buffer. Cases about the path, the
// fallback or the buffer's size call the reader directly, since LookUp fixes all three.
constexpr char kFallback[] = "fallback";

// The value of KEY in SECTION of an INI file holding CONTENT.
std::string LookUp(const std::string& content, const char* section, const char* key) {
  TempDir dir;
  std::string path = dir.File("messages.ini");
  EXPECT_TRUE(WriteBytesToFile(path, Bytes(content.begin(), content.end())));
  // The size matters to CutsTheValueToFitTheBuffer: 1024 bytes leave 1023 for the value.
  char buffer[1024] = {};
  uint32_t copied =
      ReadProfileString(section, key, kFallback, buffer, sizeof(buffer), path.c_str());
  // The count leaves out the terminator. As strlen stops at the first zero byte, this also checks
  // that a value cut at a zero byte is counted only up to it.
  EXPECT_EQ(copied, strlen(buffer));
  return buffer;
}

struct LookupCase {
  const char* what;
  std::string content;
  const char* section;
  const char* key;
  std::string expected;
};

TEST(ReadProfileString, FindsValuesAsTheWindowsReaderDoes) {
  // Rows that expect an empty string show that an empty value differs from a missing key, which
  // gives the fallback. Of two quote pairs only the outer one goes: ""twice"" becomes "twice" with
  // one pair left.
  const LookupCase cases[] = {
      {"exact", "[ENGLISH]\na=Printer failed\n", "ENGLISH", "a", "Printer failed"},
      {"section case", "[english]\na=text\n", "ENGLISH", "a", "text"},
      {"key case", "[ENGLISH]\nFFFF=text\n", "ENGLISH", "ffff", "text"},
      {"trimmed", "[ENGLISH]\n  a \t=   some  text \t \n", "ENGLISH", "a", "some  text"},
      {"section trimmed", "[ ENGLISH ]\na=text\n", "ENGLISH", "a", "text"},
      {"CR LF lines", "[ENGLISH]\r\n0=zero\r\na=ten\r\n", "ENGLISH", "a", "ten"},
      {"first key wins", "[ENGLISH]\na=first\na=second\n", "ENGLISH", "a", "first"},
      {"first of repeated sections", "[ENGLISH]\na=one\n[JAPANESE]\na=x\n[ENGLISH]\na=two\n",
       "ENGLISH", "a", "one"},
      {"empty value is a value", "[ENGLISH]\na=\n", "ENGLISH", "a", ""},
      {"punctuation kept", "[ENGLISH]\na=Error; see: #1 = x\n", "ENGLISH", "a",
       "Error; see: #1 = x"},
      {"bytes pass through", "[JAPANESE]\na=\xE5\x8D\xB0\x8C\xB4\n", "JAPANESE", "a",
       "\xE5\x8D\xB0\x8C\xB4"},
      {"double quotes removed", "[ENGLISH]\n0=\"The print job could not be sent.\"\n", "ENGLISH",
       "0", "The print job could not be sent."},
      {"single quotes removed", "[ENGLISH]\na=  'quoted text'  \n", "ENGLISH", "a", "quoted text"},
      {"only one pair removed", "[ENGLISH]\na=\"\"twice\"\"\n", "ENGLISH", "a", "\"twice\""},
      {"empty quotes", "[ENGLISH]\na=\"\"\n", "ENGLISH", "a", ""},
      {"quotes that do not match kept", "[ENGLISH]\na=\"text'\n", "ENGLISH", "a", "\"text'"},
      {"a lone quote kept", "[ENGLISH]\na=\"\n", "ENGLISH", "a", "\""},
      {"inner quotes kept", "[ENGLISH]\na=say \"hi\" now\n", "ENGLISH", "a", "say \"hi\" now"},
      {"comment lines skipped", "; comment\n[ENGLISH]\n;a=no\na=yes\n", "ENGLISH", "a", "yes"},
      {"junk lines skipped", "[ENGLISH]\nno separator here\n[broken\na=yes\n", "ENGLISH", "a",
       "yes"},
      {"long line before the key", "[ENGLISH]\nx=" + std::string(5000, 'x') + "\na=yes\n",
       "ENGLISH", "a", "yes"},
      {"missing section", "[JAPANESE]\na=x\n", "ENGLISH", "a", kFallback},
      {"missing key", "[ENGLISH]\nb=x\n", "ENGLISH", "a", kFallback},
      {"key before any section", "a=x\n[ENGLISH]\nb=y\n", "ENGLISH", "a", kFallback},
      {"key of another section", "[ENGLISH]\nb=y\n[JAPANESE]\na=x\n", "ENGLISH", "a", kFallback},
      {"prefix of a key", "[ENGLISH]\naa=x\n", "ENGLISH", "a", kFallback},
      {"empty file", "", "ENGLISH", "a", kFallback},
  };
  for (const LookupCase& c : cases)
    EXPECT_EQ(LookUp(c.content, c.section, c.key), c.expected) << c.what;
}

TEST(ReadProfileString, MissingFileGivesTheFallback) {
  TempDir dir;
  char buffer[64] = {};
  std::string path = dir.File("absent.ini");
  // 8 is the length of "fallback" without its terminator.
  EXPECT_EQ(ReadProfileString("ENGLISH", "a", kFallback, buffer, sizeof(buffer), path.c_str()), 8u);
  EXPECT_STREQ(buffer, kFallback);
  // A null fallback counts as an empty one. The buffer still holds "fallback" from the call
  // before, so the empty result shows that the terminator was written.
  EXPECT_EQ(ReadProfileString("ENGLISH", "a", nullptr, buffer, sizeof(buffer), path.c_str()), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ReadProfileString("ENGLISH", "a", kFallback, buffer, sizeof(buffer), nullptr), 8u);
  EXPECT_STREQ(buffer, kFallback);
}

// A value that does not fit is cut to the buffer's size less its terminator.
TEST(ReadProfileString, CutsTheValueToFitTheBuffer) {
  // The lengths lie around the limit: 1022 fits with room to spare, 1023 fills the buffer exactly,
  // and 1024 loses its last byte.
  const size_t lengths[] = {1022, 1023, 1024, 2000, 100000};
  for (size_t length : lengths) {
    std::string value(length, 'v');
    // A different first byte shows that the start of the value is kept; a plain run of 'v' would
    // look the same wherever it was cut.
    value[0] = 'A';
    std::string shown = LookUp("[ENGLISH]\na=" + value + "\n", "ENGLISH", "a");
    size_t kept = length < 1023 ? length : 1023;
    EXPECT_EQ(shown, value.substr(0, kept)) << length;
  }

  TempDir dir;
  // Filled without a terminator, so the string comparison below relies on the one that the reader
  // writes: four letters and a zero in five bytes.
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  std::string path = dir.File("absent.ini");
  EXPECT_EQ(ReadProfileString("ENGLISH", "a", kFallback, small, sizeof(small), path.c_str()), 4u);
  EXPECT_STREQ(small, "fall");
  // One byte has room for the terminator only, so the count is 0.
  EXPECT_EQ(ReadProfileString("ENGLISH", "a", kFallback, small, 1, path.c_str()), 0u);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(ReadProfileString("ENGLISH", "a", kFallback, small, 0, path.c_str()), 0u);
}

// A file that is not text is read without harm; lines that make sense in it
// are still found.
TEST(ReadProfileString, ReadsAFileThatIsNotText) {
  Bytes binary;
  // As 37 is odd, 256 steps in a row give every byte value once, so the junk holds zeros, line
  // ends and brackets too.
  for (int i = 0; i < 4096; i++) binary.push_back(static_cast<uint8_t>((i * 37 + 11) & 0xFF));
  std::string junk(binary.begin(), binary.end());
  EXPECT_EQ(LookUp(junk, "ENGLISH", "a"), kFallback);
  // The length 5 is given because the literal starts with a zero byte, which would otherwise end
  // it. The line end after the junk lets the section header start its own line.
  EXPECT_EQ(
      LookUp(std::string("\0\xFF[\x01\n", 5) + junk + "\n[ENGLISH]\na=found\n", "ENGLISH", "a"),
      "found");
  const char with_zero[] = "[ENGLISH]\na=before\0after\n";
  // Taking 1 from the size drops the literal's own terminator but keeps the zero byte inside,
  // where the value has to end.
  EXPECT_EQ(LookUp(std::string(with_zero, sizeof(with_zero) - 1), "ENGLISH", "a"), "before");
}

// Only regular files are read: a folder or a FIFO gives the fallback at once.
TEST(ReadProfileString, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  std::string fifo = dir.File("fifo.ini");
  // Nothing ever opens the FIFO for writing, so a reader that opened it in blocking mode would
  // hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string paths[] = {dir.path, fifo};
  for (const std::string& path : paths) {
    char buffer[64] = {};
    EXPECT_EQ(ReadProfileString("ENGLISH", "a", kFallback, buffer, sizeof(buffer), path.c_str()),
              8u);
    EXPECT_STREQ(buffer, kFallback);
  }
}

}  // namespace
