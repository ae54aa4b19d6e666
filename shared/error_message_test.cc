// SPDX-License-Identifier: Apache-2.0
#include "shared/error_message.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/platform_fakes.h"
#include "testing/scoped_locale.h"
#include "testing/test_support.h"

namespace {

constexpr char kJapaneseFallbackUtf8[] = "原因不明のエラーが発生しました";

TEST(FormatStatusKey, WritesLowercaseHexadecimal) {
  struct {
    StatusCode status;
    const char* key;
  } const cases[] = {
      {0, "0"},
      {1, "1"},
      {2, "2"},
      {10, "a"},
      {11, "b"},
      {65535, "ffff"},
      {0xABCDEF, "abcdef"},
      {0x1234567, "1234567"},
      {-1, "ffffffff"},
      {INT32_MIN, "80000000"},
  };
  for (const auto& c : cases) {
    char key[kStatusKeySize];
    FormatStatusKey(c.status, key);
    EXPECT_STREQ(key, c.key) << c.status;
  }
}

TEST(ErrorMessageText, JapaneseFallbackIsKeptInCodePage932) {
  EXPECT_EQ(strlen(kJapaneseFallbackText), 30u);
}

// The message file lies in a folder of the test's own, beside a program file
// that the test names.
class ShowErrorMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    UseProgramIn(dir_.path);
  }
  void TearDown() override { g_module_path_override = ModulePathOverride{}; }

  void UseProgramIn(const std::string& folder) {
    g_module_path_override.active = true;
    g_module_path_override.path = folder + "/zedron";
  }
  void WriteMessageFile(const std::string& content, const std::string& folder = "") {
    std::string path = (folder.empty() ? dir_.path : folder) + "/QKT_UMPD.ini";
    ASSERT_TRUE(WriteBytesToFile(path, Bytes(content.begin(), content.end())));
  }
  // The one box that showing STATUS put up.
  MessageBoxRecord Show(StatusCode status) {
    g_message_box_capture.boxes.clear();
    EXPECT_EQ(ShowErrorMessage(&status), 1);
    EXPECT_EQ(g_message_box_capture.boxes.size(), 1u);
    if (g_message_box_capture.boxes.size() != 1) return {};
    return g_message_box_capture.boxes[0];
  }

  TempDir dir_;
};

constexpr char kMessages[] =
    "[ENGLISH]\n"
    "0=English zero\n"
    "1=English one\n"
    "a=English ten\n"
    "ffff=English ffff\n"
    "ffffffff=English minus one\n"
    "1234567=English big\n"
    "[JAPANESE]\n"
    "a=\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF\n"
    "b=\x83\x76\x83\x8A\x83\x93\x83\x5E\n"
    "[GERMAN]\n"
    "a=Deutsch zehn\n";

// Language, status and message file decide the text; the box has no caption
// of its own.
TEST_F(ShowErrorMessageTest, ShowsTheTextOfTheStatusInTheSystemLanguage) {
  WriteMessageFile(kMessages);
  struct {
    const char* locale;
    StatusCode status;
    std::string text;
  } const cases[] = {
      {"en_US.UTF-8", 10, "English ten"},
      {"en_GB.UTF-8", 10, "English ten"},
      {"C", 10, "English ten"},
      {"POSIX", 1, "English one"},
      {"en_US.UTF-8", 0, "English zero"},
      {"en_US.UTF-8", 65535, "English ffff"},
      {"en_US.UTF-8", -1, "English minus one"},
      {"en_US.UTF-8", 0x1234567, "English big"},
      {"en_US.UTF-8", 6, "An unknown error occurred."},
      {"ja_JP.UTF-8", 10, "プリンタ"},
      // A Japanese text of the file passes through as it stands.
      {"ja_JP.UTF-8", 11, "\x83\x76\x83\x8A\x83\x93\x83\x5E"},
      {"ja_JP.UTF-8", 6, kJapaneseFallbackUtf8},
      // Any other language shows the English text.
      {"de_DE.UTF-8", 10, "English ten"},
      {"fr_FR.UTF-8", 1, "English one"},
  };
  for (const auto& c : cases) {
    ScopedLocale locale(c.locale);
    MessageBoxRecord box = Show(c.status);
    EXPECT_EQ(box.caption, "Error") << c.locale << " " << c.status;
    EXPECT_EQ(box.text, c.text) << c.locale << " " << c.status;
  }
}

TEST_F(ShowErrorMessageTest, MissingMessageFileShowsTheFallbackText) {
  struct {
    const char* locale;
    std::string text;
  } const cases[] = {
      {"en_US.UTF-8", "An unknown error occurred."},
      {"ja_JP.UTF-8", kJapaneseFallbackUtf8},
      {"de_DE.UTF-8", "An unknown error occurred."},
  };
  for (const auto& c : cases) {
    ScopedLocale locale(c.locale);
    ScopedCtype ctype("C.UTF-8");
    EXPECT_EQ(Show(10).text, c.text) << c.locale;
  }
}

// The Japanese text is shown in the character set of the process's locale,
// whatever the locale's name says: in a Shift-JIS locale the stored bytes
// stand as they are, in the C locale (ASCII) they are shown in UTF-8.
TEST_F(ShowErrorMessageTest, TheJapaneseFallbackTextIsInTheLocalesCharacterSet) {
  ScopedLocale locale("ja_JP.UTF-8");
  {
    ScopedCtype ctype("C");
    EXPECT_EQ(Show(10).text, kJapaneseFallbackUtf8);
  }
  ScopedCtype ctype(kShiftJisLocale, ShiftJisLocalePath().c_str());
  if (!ctype.active) GTEST_SKIP() << "no Shift-JIS locale could be built here (localedef)";
  EXPECT_EQ(Show(10).text, kJapaneseFallbackText);
}

// The message file is UTF-8: its texts are shown in the character set of
// the process's locale, here EUC-JP; a text that is not valid UTF-8 is
// shown as it stands.
TEST_F(ShowErrorMessageTest, FileTextsAreConvertedFromUtf8ToTheLocalesCharacterSet) {
  WriteMessageFile(kMessages);
  ScopedLocale locale("ja_JP.EUC-JP");
  ScopedCtype ctype("ja_JP.EUC-JP", TestLocalePath("ja_JP", "EUC-JP", "ja_JP.EUC-JP").c_str());
  if (!ctype.active) GTEST_SKIP() << "no EUC-JP locale could be built here (localedef)";
  // "プリンタ" in EUC-JP.
  EXPECT_EQ(Show(10).text, "\xA5\xD7\xA5\xEA\xA5\xF3\xA5\xBF");
  EXPECT_EQ(Show(11).text, "\x83\x76\x83\x8A\x83\x93\x83\x5E");
  ScopedLocale english("en_US.EUC-JP");
  EXPECT_EQ(Show(10).text, "English ten");
}

TEST_F(ShowErrorMessageTest, MissingSectionShowsTheFallbackText) {
  WriteMessageFile("[ENGLISH]\na=English ten\n");
  ScopedLocale locale("ja_JP.UTF-8");
  EXPECT_EQ(Show(10).text, kJapaneseFallbackUtf8);
}

TEST_F(ShowErrorMessageTest, CutsALongTextToTheMessageBuffer) {
  std::string long_text(3000, 'm');
  WriteMessageFile("[ENGLISH]\na=" + long_text + "\n");
  ScopedLocale locale("C");
  EXPECT_EQ(Show(10).text, long_text.substr(0, 1023));
}

// The message file is found beside the program whatever the length of its
// directory.
TEST_F(ShowErrorMessageTest, FindsTheMessageFileInALongDirectory) {
  std::string folder = dir_.path;
  for (int i = 0; i < 3; i++) folder += "/" + std::string(120, static_cast<char>('p' + i));
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  WriteMessageFile("[ENGLISH]\na=Found deep\n", folder);
  UseProgramIn(folder);
  ScopedLocale locale("C");
  EXPECT_EQ(Show(10).text, "Found deep");
}

// The program's folder is split by characters of the locale: a UTF-8 folder
// name whose bytes 0x81 and 0x9C would be code page 932 lead bytes still
// holds the message file.
TEST_F(ShowErrorMessageTest, FindsTheMessageFileInAFolderWithAMultibyteName) {
  std::string folder = dir_.path + "/ぜ";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  WriteMessageFile("[ENGLISH]\na=Found in ぜ\n", folder);
  WriteMessageFile("[ENGLISH]\na=Found in the parent\n");
  UseProgramIn(folder);
  ScopedLocale locale("C");
  for (const char* ctype_name : {"C.UTF-8", "C"}) {
    ScopedCtype ctype(ctype_name);
    ASSERT_TRUE(ctype.active);
    EXPECT_EQ(Show(10).text, "Found in ぜ") << ctype_name;
  }
}

// Beside the real executable the build puts the shipped message file.
TEST_F(ShowErrorMessageTest, ReadsTheShippedFileBesideTheProgram) {
  g_module_path_override = {true, std::filesystem::canonical("/proc/self/exe").string()};
  ScopedLocale locale("C");
  EXPECT_EQ(Show(10).text,
            "The printer cannot be opened, or the print data could not be written to it.");
  EXPECT_EQ(Show(65535).text, "An internal error occurred while the print job was read.");
}

}  // namespace
