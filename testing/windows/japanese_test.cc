// SPDX-License-Identifier: Apache-2.0
// zedron.exe on a Japanese system (code page 932, language 0x0411): run
// under LC_ALL=ja_JP.UTF-8, which Wine turns into both. The messages come
// from the message file's Japanese section, in code page 932; a spool file
// whose folder and name hold Shift-JIS characters with a trail byte 0x5C
// finds its document-name file beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/windows/program_fixture.h"
#include "testing/windows/windows_run.h"

namespace {

class JapaneseSystem : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_EQ(GetACP(), 932u) << "run these tests with LC_ALL=ja_JP.UTF-8 and its locale made";
    ASSERT_EQ(GetSystemDefaultLangID(), 0x0411);
  }
  // The text that a Japanese box shows for the message TEXT.
  static std::string Japanese(const char* text) { return InAnsiCodePage(text); }
};

// The failure messages are the Japanese ones; the keep notice is the same
// on every system.
TEST_F(JapaneseSystem, MessagesAreJapanese) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  std::string absent = File("absent.spl");
  struct {
    std::vector<std::string> args;
    std::vector<std::string> texts;
  } const cases[] = {
      {{spool, "job01.nam", ""}, {Japanese(kJapaneseStatus1)}},
      {{spool, "job01.nam", "", "zedron no such printer"}, {Japanese(kJapaneseStatus10)}},
      {{absent, "job01.nam", "", printer, "n"},
       {KeepNoticeText(absent), Japanese(kJapaneseStatus2)}},
  };
  for (const auto& c : cases) {
    std::string label = c.args.back();
    WindowsRun run = Run(c.args);
    ASSERT_TRUE(run.finished) << label;
    EXPECT_EQ(run.exit_status, 1u) << label;
    std::vector<std::string> texts;
    for (const ShownBox& box : run.boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, c.texts) << label;
  }
  EXPECT_EQ(ReadFileBytes(spool), typical);
}

// "ソ" (0x83 0x5C) ends the folder's name and "表" (0x95 0x5C) is the spool
// file's: a split that took those trail bytes for separators would read and
// delete the decoy "表job01.nam" in place of "job01.nam", its own
// document-name file. The decoy, and a file of the same name one folder
// up, stay.
TEST_F(JapaneseSystem, SpoolFileInAShiftJisFolderDeletesItsOwnNameFile) {
  std::string folder = File(Japanese("印刷ソ"));
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  std::string job = folder + "\\" + Japanese("表.spl");
  std::string own = folder + "\\job01.nam";
  std::string decoy = folder + "\\" + Japanese("表job01.nam");
  std::string above = File("job01.nam");
  ASSERT_TRUE(WriteFileBytes(job, typical));
  ASSERT_TRUE(WriteFileBytes(own, "Report"));
  ASSERT_TRUE(WriteFileBytes(decoy, "Decoy"));
  ASSERT_TRUE(WriteFileBytes(above, "Above"));
  WindowsRun run = Run({job, "job01.nam", "", printer, "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0u) << run.err;
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{});
  EXPECT_FALSE(FileExists(own));
  EXPECT_EQ(ReadFileBytes(decoy), "Decoy");
  EXPECT_EQ(ReadFileBytes(above), "Above");
  EXPECT_FALSE(FileExists(job));
  EXPECT_EQ(ReadFileBytes(port), expected);
}

}  // namespace
