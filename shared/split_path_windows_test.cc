// SPDX-License-Identifier: Apache-2.0
// SplitPath on Windows steps through a path by the characters of the ANSI
// code page: under code page 932 a Shift-JIS trail byte equal to '\' never
// ends the folder, under 1252 every byte is a character. The test script
// runs this group under both (ja_JP.UTF-8 and C); each case names the code
// page it holds for.
#include <gtest/gtest.h>
#include <windows.h>

#include "shared/split_path.h"

namespace {

struct Case {
  UINT code_page;
  const char* path;
  const char* drive;
  const char* directory;
  const char* file_name;
  const char* extension;
};

// "表" is 0x95 0x5C and "ソ" 0x83 0x5C in code page 932.
const Case kCases[] = {
    {932, "C:\\\x95\x5C\\job.spl", "C:", "\\\x95\x5C\\", "job", ".spl"},
    {932, "C:\\Spool\\\x83\x5C\x83\x74\x83\x67.spl", "C:", "\\Spool\\", "\x83\x5C\x83\x74\x83\x67",
     ".spl"},
    {932, "\\\\server\\\x95\x5C.d\\a", "", "\\\\server\\\x95\x5C.d\\", "a", ""},
    {932, "dir\\\x83", "", "dir\\", "\x83", ""},  // a lead byte with no trail byte
    {1252, "C:\\\x95\x5C\\job.spl", "C:", "\\\x95\x5C\\", "job", ".spl"},
    {1252, "C:\\Spool\\\x83\x5C\x83\x74\x83\x67.spl", "C:", "\\Spool\\\x83\\", "\x83\x74\x83\x67",
     ".spl"},
};

TEST(WindowsSplitPath, StepsByTheCharactersOfTheAnsiCodePage) {
  int run = 0;
  for (const Case& c : kCases) {
    if (c.code_page != GetACP()) continue;
    SCOPED_TRACE(c.path);
    run++;
    PathParts parts;
    ASSERT_EQ(SplitPath(c.path, &parts), 1);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.file_name, c.file_name);
    EXPECT_EQ(parts.extension, c.extension);
  }
  if (run == 0) GTEST_SKIP() << "no case for code page " << GetACP();
}

}  // namespace
