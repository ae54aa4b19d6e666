#include "launcher/split_path.h"

#include <gtest/gtest.h>

#include <string>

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

// A lead byte of a double-byte character takes the next byte with it, so a
// trail byte 0x5C ('\') or '.' ends nothing.
TEST(SplitPath, DoubleByteCharactersKeepTheirTrailBytes) {
  const SplitCase cases[] = {
      {"C:\\Spool\\\x95\x5C.spl", "C:", "\\Spool\\", "\x95\x5C", ".spl"},
      {"C:\\\x95\x5C\\job.spl", "C:", "\\\x95\x5C\\", "job", ".spl"},
      {"\x81\x5C\x9F\x5Cname", "", "", "\x81\x5C\x9F\x5Cname", ""},
      {"dir/\xE0\x5Cx", "", "dir/", "\xE0\x5Cx", ""},
      {"dir/\xFC\x5C", "", "dir/", "\xFC\x5C", ""},
      {"\x81/x", "", "", "\x81/x", ""},
      {"\x81.x", "", "", "\x81.x", ""},
      // 0x80, 0xA0 to 0xDF and 0xFD to 0xFF stand alone.
      {"\x80\\\xA0\\\xDF\\\xFD\\x", "", "\x80\\\xA0\\\xDF\\\xFD\\", "x", ""},
      // A lead byte that ends the path takes nothing with it.
      {"dir/\x81", "", "dir/", "\x81", ""},
      {"dir/a.\x90", "", "dir/", "a", ".\x90"},
  };
  for (const SplitCase& c : cases) {
    PathParts parts;
    EXPECT_EQ(SplitPath(c.path.c_str(), &parts), 1);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.file_name, c.file_name);
    EXPECT_EQ(parts.extension, c.extension);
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
