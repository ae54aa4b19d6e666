// SPDX-License-Identifier: Apache-2.0
// Profile strings through GetPrivateProfileStringA, on the message file
// that the build converts to code page 932 (bin/QKT_UMPD.ini, beside this
// test program), and the program's own path that finds it.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/module_path.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

// TEXT converted from UTF-8 to code page 932 (converted the same in every
// locale).
std::string ToCp932(const std::string& text) {
  // The UTF-16 form never has more units than the UTF-8 text has bytes, so this size plus one for
  // the terminator is enough.
  std::wstring wide(text.size() + 1, L'\0');
  int wide_length =
      MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  std::string out(text.size() * 2 + 2, '\0');
  int length = WideCharToMultiByte(932, 0, wide.c_str(), wide_length, out.data(),
                                   static_cast<int>(out.size()), nullptr, nullptr);
  // The source length of -1 made both conversions count the terminator, which is dropped here; a
  // failed conversion gives an empty string.
  out.resize(length > 0 ? static_cast<size_t>(length) - 1 : 0);
  return out;
}

// The message file beside this program.
std::string MessageFile() {
  std::string program = ModuleFilePath();
  // The separator stays in the folder part; with no separator, npos + 1 wraps to 0 and the bare
  // file name is left.
  return program.substr(0, program.find_last_of("\\/") + 1) + "QKT_UMPD.ini";
}

std::string Lookup(const char* section, const char* key, const char* fallback,
                   const std::string& path, uint32_t size = 1024) {
  // The filler is not zero, so the terminator checked below must have been written by the call.
  std::string buffer(size, '\x7F');
  uint32_t length = ReadProfileString(section, key, fallback, buffer.data(), size, path.c_str());
  EXPECT_EQ(buffer[length], '\0');
  return buffer.substr(0, length);
}

TEST(WindowsModulePath, NamesThisProgramWithItsFolder) {
  std::string program = ModuleFilePath();
  ASSERT_GT(program.size(), 2u);
  EXPECT_EQ(program[1], ':');
  EXPECT_NE(program.find("windows_platform_tests.exe"), std::string::npos) << program;
}

TEST(WindowsProfile, ReadsTheShiftJisMessageFileBesideTheProgram) {
  std::string file = MessageFile();
  // Checked first because a missing file would only show up below as fallback texts.
  ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  EXPECT_EQ(Lookup("JAPANESE", "a", "", file),
            ToCp932("プリンタを開けないか、プリンタへの書き込みに失敗しました。"));
  // Section names match without regard to case: this is the section read in capitals above.
  EXPECT_EQ(Lookup("japanese", "FFFF", "", file),
            ToCp932("印刷ジョブの読み込み中に内部エラーが発生しました。"));
  EXPECT_EQ(Lookup("ENGLISH", "2", "", file), "The spool file cannot be opened.");
  // A key that the section lacks gives the fallback.
  EXPECT_EQ(Lookup("ENGLISH", "7", "fallback", file), "fallback");
}

TEST(WindowsProfile, TrimsQuotesAndCutsToTheBuffer) {
  TempDir dir;
  std::string file = dir.File("messages.ini");
  // The blank after the closing quote is dropped with the quotes, while the blanks inside them
  // stay.
  std::string text = "[ENGLISH]\r\nquoted = \"  spaced  \" \r\nlong=abcdefghij\r\n";
  ASSERT_TRUE(WriteBytesToFile(file, Bytes(text.begin(), text.end())));
  EXPECT_EQ(Lookup("ENGLISH", "quoted", "", file), "  spaced  ");
  // Five bytes hold four characters and the terminator, so the returned length is 4.
  EXPECT_EQ(Lookup("ENGLISH", "long", "", file, 5), "abcd");
  EXPECT_EQ(Lookup("ENGLISH", "long", "", dir.File("missing.ini")), "");
  EXPECT_EQ(Lookup("ENGLISH", "long", "unknown", dir.File("missing.ini")), "unknown");
}

}  // namespace
