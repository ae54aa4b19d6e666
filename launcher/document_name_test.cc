// SPDX-License-Identifier: Apache-2.0
#include "launcher/document_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "testing/file_helpers.h"
#include "testing/test_support.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(WriteBytesToFile(path, Bytes(text.begin(), text.end())));
}

// The name is the file's bytes exactly, up to a zero byte, and the file is
// gone afterwards.
TEST(ReadDocumentName, ReadsTheWholeFileAndDeletesIt) {
  struct {
    const char* what;
    std::string content;
    std::string name;
  } const cases[] = {
      {"plain", "Quarterly report", "Quarterly report"},
      {"white space and line ends kept", "  Report 1\r\n\t", "  Report 1\r\n\t"},
      {"a zero byte ends the name", std::string("abc\0def", 7), "abc"},
      {"a zero byte first gives an empty name", std::string("\0abc", 4), ""},
      {"bytes pass through", "\x95\x5C\x8E\x86.doc", "\x95\x5C\x8E\x86.doc"},
      {"any length", std::string(5000, 'n'), std::string(5000, 'n')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteText(dir.File("job01.nam"), c.content);
    char* name = ReadDocumentName("job01.nam", dir.File("job01.spl").c_str());
    ASSERT_NE(name, nullptr) << c.what;
    EXPECT_EQ(std::string(name), c.name) << c.what;
    EXPECT_FALSE(Exists(dir.File("job01.nam"))) << c.what;
    free(name);
  }
}

TEST(ReadDocumentName, EmptyFileGivesNoNameAndIsDeleted) {
  TempDir dir;
  WriteText(dir.File("job01.nam"), "");
  EXPECT_EQ(ReadDocumentName("job01.nam", dir.File("job01.spl").c_str()), nullptr);
  EXPECT_FALSE(Exists(dir.File("job01.nam")));
}

TEST(ReadDocumentName, MissingFileGivesNoNameAndDeletesNothing) {
  TempDir dir;
  WriteText(dir.File("job01.spl"), "spool");
  WriteText(dir.File("other.nam"), "other");
  EXPECT_EQ(ReadDocumentName("job01.nam", dir.File("job01.spl").c_str()), nullptr);
  EXPECT_TRUE(Exists(dir.File("job01.spl")));
  EXPECT_TRUE(Exists(dir.File("other.nam")));
}

// A folder or a FIFO is refused at once and left alone: the program must
// never wait for a writer that does not come.
TEST(ReadDocumentName, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.nam")));
  ASSERT_EQ(MakeFifo(dir.File("fifo.nam")), 1);
  const char* names[] = {"folder.nam", "fifo.nam"};
  for (const char* name : names) {
    EXPECT_EQ(ReadDocumentName(name, dir.File("job01.spl").c_str()), nullptr) << name;
    EXPECT_TRUE(Exists(dir.File(name))) << name;
  }
}

// The file lies in the spool file's directory, however long that is.
TEST(ReadDocumentName, FindsTheFileBesideASpoolFileInALongDirectory) {
  TempDir dir;
  std::string folder = dir.path;
  for (int i = 0; i < 4; i++) folder += "/" + std::string(100, static_cast<char>('a' + i));
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  ASSERT_GT(folder.size(), 400u);
  WriteText(folder + "/job01.nam", "Deep document");
  char* name = ReadDocumentName("job01.nam", (folder + "/job01.spl").c_str());
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Deep document");
  EXPECT_FALSE(Exists(folder + "/job01.nam"));
  free(name);
}

// A spool path without a directory leaves the name relative to the current
// folder.
TEST(ReadDocumentName, SpoolPathWithoutDirectoryReadsFromTheCurrentFolder) {
  TempDir dir;
  WriteText(dir.File("job01.nam"), "Here");
  std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  char* name = ReadDocumentName("job01.nam", "job01.spl");
  ASSERT_EQ(chdir(previous.c_str()), 0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Here");
  EXPECT_FALSE(Exists(dir.File("job01.nam")));
  free(name);
}

}  // namespace
