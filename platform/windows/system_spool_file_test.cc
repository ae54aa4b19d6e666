// SPDX-License-Identifier: Apache-2.0
// The spool file on the real Windows services: opened without sharing,
// sized and read with 32-bit positions, deleted, and the error codes that
// the system maps (2, 3, 5, 32), which come from Windows itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/spool_file.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

std::string Read(SpoolFile* file, uint32_t position, uint32_t count, int* result) {
  std::string bytes(count, '\0');
  uint32_t got = 0;
  *result = ReadSpoolFileAt(file, position, bytes.data(), count, &got);
  bytes.resize(got);
  return bytes;
}

// A handle on PATH that another program of the prefix holds, sharing
// nothing.
HANDLE HoldWithoutSharing(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

TEST(WindowsSpoolFile, IsOpenedSizedReadClosedAndDeleted) {
  TempDir dir;
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  uint32_t error = 0;
  SpoolFile* file = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SpoolFileSize(file), 6u);
  int result = 0;
  EXPECT_EQ(Read(file, 2, 3, &result), "cde");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read(file, 4, 10, &result), "ef");  // a short read at the end
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read(file, 6, 4, &result), "");  // at the end: nothing, and success
  EXPECT_EQ(result, 1);

  // Held without sharing: neither a second open nor a deletion gets in.
  uint32_t second_error = 0;
  EXPECT_EQ(OpenSpoolFile(path.c_str(), &second_error), nullptr);
  EXPECT_EQ(second_error, kErrorSharingViolation);
  uint32_t delete_error = 0;
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &delete_error), 0);
  EXPECT_EQ(delete_error, kErrorSharingViolation);

  EXPECT_EQ(CloseSpoolFile(file), 1);
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &delete_error), 1);
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsSpoolFile, OpenFailuresCarryWindowsCodes) {
  TempDir dir;
  std::string held = dir.File("held.spl");
  ASSERT_TRUE(WriteBytesToFile(held, Bytes{1, 2, 3}));
  HANDLE holder = HoldWithoutSharing(held);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    std::string path;
    uint32_t error;
  } cases[] = {
      {dir.File("missing.spl"), 2},
      {dir.File("no-folder/job.spl"), 3},
      {dir.path, 5},  // a folder
      {held, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    uint32_t error = 0;
    EXPECT_EQ(OpenSpoolFile(c.path.c_str(), &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  CloseHandle(holder);
}

TEST(WindowsSpoolFile, DeleteFailuresCarryWindowsCodes) {
  TempDir dir;
  std::string held = dir.File("held.spl");
  std::string read_only = dir.File("read-only.spl");
  ASSERT_TRUE(WriteBytesToFile(held, Bytes{1}));
  ASSERT_TRUE(WriteBytesToFile(read_only, Bytes{1}));
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE holder = HoldWithoutSharing(held);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // A missing folder gives 3, which the send entry counts as any other
  // error.
  struct Case {
    std::string path;
    uint32_t error;
  } cases[] = {
      {dir.File("missing.spl"), 2},
      {dir.File("no-folder/job.spl"), 3},
      {dir.path, 5},
      {read_only, 5},
      {held, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    uint32_t error = 0;
    EXPECT_EQ(DeleteFileByPath(c.path.c_str(), &error), 0);
    EXPECT_EQ(error, c.error);
  }
  CloseHandle(holder);
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file of 2 GiB or more cannot be sized; the size that it has is told as
// too large to send.
TEST(WindowsSpoolFile, AFileOfTwoGibibytesCannotBeSized) {
  TempDir dir;
  SpoolerSetReporter("zedron", nullptr);
  struct Case {
    int64_t size;
    uint32_t sized;
  } cases[] = {
      {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000LL, kInvalidSize}, {0x100000010LL, kInvalidSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = dir.File("large.spl");
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end = {};
    end.QuadPart = c.size;
    ASSERT_TRUE(SetFilePointerEx(out, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(out));
    CloseHandle(out);
    uint32_t error = 0;
    SpoolFile* file = OpenSpoolFile(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SpoolFileSize(file), c.sized);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              c.sized != kInvalidSize
                  ? ""
                  : "zedron: " + path + ": too large to send (" + std::to_string(c.size) +
                        " bytes; a spool file may hold at most 2147483647)\n");
    CloseSpoolFile(file);
    ASSERT_TRUE(DeleteFileA(path.c_str()));
  }
  SpoolerSetReporter(nullptr, nullptr);
}

}  // namespace
