// SPDX-License-Identifier: Apache-2.0
// The document-name file on Windows: read whole and deleted through
// CreateFileA, also past the 128 bytes at which the older OpenFile calls
// stop.
#include "platform/name_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

TEST(WindowsNameFile, IsReadWholeAndDeletedWhateverTheLengthOfItsPath) {
  TempDir dir;
  std::string folder = dir.path;
  // Past 128 bytes (and within the 248 that a folder's path may have).
  for (int i = 0; i < 2; i++) {
    folder += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  for (const std::string& path : {dir.File("job.nam"), folder + "/job.nam"}) {
    SCOPED_TRACE(path.size());
    ASSERT_TRUE(path == dir.File("job.nam") || path.size() > 128);
    ASSERT_TRUE(WriteBytesToFile(path, Bytes{'R', 'e', 'p', 'o', 'r', 't'}));
    bool missing = true;
    char* name = ReadAndDeleteFile(path.c_str(), &missing);
    EXPECT_FALSE(missing);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Report");
    free(name);
    EXPECT_FALSE(Exists(path));
  }
}

TEST(WindowsNameFile, NoNameFromAnEmptyMissingOrFolderPath) {
  TempDir dir;
  std::string empty = dir.File("empty.nam");
  ASSERT_TRUE(WriteBytesToFile(empty, Bytes{}));
  struct Case {
    std::string path;
    bool missing;
  } cases[] = {
      {empty, false},
      {dir.File("missing.nam"), true},
      {dir.File("no-folder/job.nam"), true},
      {dir.path, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    bool missing = !c.missing;
    EXPECT_EQ(ReadAndDeleteFile(c.path.c_str(), &missing), nullptr);
    EXPECT_EQ(missing, c.missing);
  }
  EXPECT_FALSE(Exists(empty));  // deleted all the same
  EXPECT_TRUE(Exists(dir.path));
}

}  // namespace
