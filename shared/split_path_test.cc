// SPDX-License-Identifier: Apache-2.0
#include "shared/split_path.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scoped_locale.h"
#include "testing/test_support.h"

namespace {

struct SplitCase {
  std::string path;
  std::string drive;
  std::string directory;
  std::string file_name;
  std::string extension;
};

TEST(SplitPath, SplitsIntoDriveDirectoryNameAndExtension) {
  const SplitCase cases[] = {
      {"C:\\Spool\\job01.spl", "C:", "\\Spool\\", "job01", ".spl"},
      {"/var/spool/zedron/job01.spl", "", "/var/spool/zedron/", "job01", ".spl"},
      {"job01.spl", "", "", "job01", ".spl"},
      {"", "", "", "", ""},
      {"C:", "C:", "", "", ""},
      {"C:job01.spl", "C:", "", "job01", ".spl"},
      {"a/b\\c.d.e", "", "a/b\\", "c.d", ".e"},
      {"dir.x/name", "", "dir.x/", "name", ""},
      {"/spool/", "", "/spool/", "", ""},
      {".hidden", "", "", "", ".hidden"},
      {"name.", "", "", "name", "."},
      {"x:\\", "x:", "\\", "", ""},
      {":/a", "", ":/", "a", ""},
  };
  for (const SplitCase& c : cases) {
    PathParts parts;
    EXPECT_EQ(SplitPath(c.path.c_str(), &parts), 1) << c.path;
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.file_name, c.file_name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

void ExpectSplits(const SplitCase& c) {
  PathParts parts;
  EXPECT_EQ(SplitPath(c.path.c_str(), &parts), 1) << c.path;
  EXPECT_EQ(parts.drive, c.drive) << c.path;
  EXPECT_EQ(parts.directory, c.directory) << c.path;
  EXPECT_EQ(parts.file_name, c.file_name) << c.path;
  EXPECT_EQ(parts.extension, c.extension) << c.path;
}

// In a Shift-JIS locale a lead byte takes its trail byte with it, so a trail
// byte 0x5C ('\') ends nothing; a byte that starts no character of the set
// stands alone.
TEST(SplitPath, ShiftJisCharactersKeepTheirTrailBytes) {
  ScopedCtype ctype(kShiftJisLocale, ShiftJisLocalePath().c_str());
  if (!ctype.active) GTEST_SKIP() << "no Shift-JIS locale could be built here (localedef)";
  const SplitCase cases[] = {
      {"C:\\Spool\\\x95\x5C.spl", "C:", "\\Spool\\", "\x95\x5C", ".spl"},
      {"C:\\\x95\x5C\\job.spl", "C:", "\\\x95\x5C\\", "job", ".spl"},
      {"\x81\x5C\x9F\x5Cname", "", "", "\x81\x5C\x9F\x5Cname", ""},
      {"dir/\xE0\x5Cx", "", "dir/", "\xE0\x5Cx", ""},
      {"dir/\xEA\x5C", "", "dir/", "\xEA\x5C", ""},
      {"/srv/print/\x83\x5C/job.spl", "", "/srv/print/\x83\x5C/", "job", ".spl"},
      // A lead byte without a valid trail byte is a byte of its own.
      {"\x81/x", "", "\x81/", "x", ""},
      {"\x81.x", "", "", "\x81", ".x"},
      {"dir/\xFC\x5Cx", "", "dir/\xFC\x5C", "x", ""},
      // 0x80, 0xA0 to 0xDF and 0xFD to 0xFF stand alone.
      {"\x80\\\xA0\\\xDF\\\xFD\\x", "", "\x80\\\xA0\\\xDF\\\xFD\\", "x", ""},
      // A lead byte that ends the path takes nothing with it.
      {"dir/\x81", "", "dir/", "\x81", ""},
      {"dir/a.\x90", "", "dir/", "a", ".\x90"},
  };
  for (const SplitCase& c : cases) ExpectSplits(c);
}

// In UTF-8, and in the C locale that an uninstalled locale such as
// en_US.UTF-8 falls back to, no byte of a multibyte character (0x81 to 0x9F
// among them) takes a separator or a '.' with it.
TEST(SplitPath, Utf8FoldersAreSplitAtTheirOwnSeparators) {
  const SplitCase cases[] = {
      {"/srv/print/ぜ/job.spl", "", "/srv/print/ぜ/", "job", ".spl"},
      {"/srv/print/ぜ\\job.spl", "", "/srv/print/ぜ\\", "job", ".spl"},
      {"/a/Ё/b.c", "", "/a/Ё/", "b", ".c"},
      {"/a/ぜ.x", "", "/a/", "ぜ", ".x"},
      {"/ぜ/Ёぜ/ぜぜ.ぜ", "", "/ぜ/Ёぜ/", "ぜぜ", ".ぜ"},
      {"C:ぜ/x", "C:", "ぜ/", "x", ""},
      // Bytes that form no character stand alone.
      {"/a/\x9C/b", "", "/a/\x9C/", "b", ""},
      {"/a/\xE3\x81/b", "", "/a/\xE3\x81/", "b", ""},
      {"/a/b.\xE3", "", "/a/", "b", ".\xE3"},
  };
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(locale);
    ScopedCtype ctype(locale);
    ASSERT_TRUE(ctype.active);
    for (const SplitCase& c : cases) ExpectSplits(c);
  }
}

// Parts longer than 255 bytes are kept whole: a long directory must still
// locate the files that lie in it.
TEST(SplitPath, KeepsLongPartsWhole) {
  std::string directory = "/";
  for (int i = 0; i < 6; i++) directory += std::string(100, 'd') + "/";
  std::string name(300, 'n');
  std::string extension = "." + std::string(300, 'e');
  PathParts parts;
  ASSERT_EQ(SplitPath((directory + name + extension).c_str(), &parts), 1);
  EXPECT_EQ(parts.directory, directory);
  EXPECT_EQ(parts.file_name, name);
  EXPECT_EQ(parts.extension, extension);
}

TEST(SplitPath, NullPathGivesEmptyParts) {
  PathParts parts;
  parts.directory = "left over";
  EXPECT_EQ(SplitPath(nullptr, &parts), 0);
  EXPECT_EQ(parts.drive, "");
  EXPECT_EQ(parts.directory, "");
  EXPECT_EQ(parts.file_name, "");
  EXPECT_EQ(parts.extension, "");
}

}  // namespace
