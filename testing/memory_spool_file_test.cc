// SPDX-License-Identifier: Apache-2.0
#include "testing/memory_spool_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/spool_file_faults.h"
#include "testing/test_support.h"

namespace {

constexpr char kPath[] = "/zedron-memory-test/job.spl";

class MemorySpoolFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    UseMemorySpoolFile();
    const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    PutMemorySpoolFile(kPath, bytes, sizeof(bytes));
  }
  void TearDown() override { g_spool_file_ops_beneath = &kSystemSpoolFileOps; }
};

// The memory file reads, sizes and lends its bytes as a file on disk would,
// with no file behind its path.
TEST_F(MemorySpoolFileTest, ReadsAndLendsTheBytesPutThere) {
  ASSERT_NE(access(kPath, F_OK), 0);
  uint32_t error = 0;
  SpoolFile* file = OpenSpoolFile(kPath, &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SpoolFileSize(file), 6u);
  char got[8] = {};
  uint32_t count = 0;
  EXPECT_EQ(ReadSpoolFileAt(file, 2, got, 3, &count), 1);
  EXPECT_EQ(std::string(got, count), "cde");
  EXPECT_EQ(ReadSpoolFileAt(file, 4, got, 8, &count), 1);
  EXPECT_EQ(std::string(got, count), "ef");
  EXPECT_EQ(ReadSpoolFileAt(file, 9, got, 8, &count), 1);
  EXPECT_EQ(count, 0u);

  // A kernel copy gets a handle on the same bytes.
  ASSERT_EQ(SeekSpoolFile(file, 1, SeekOrigin::kBegin), 1u);
  SpoolerFileHandle handle = -1;
  int64_t position = 0;
  ASSERT_EQ(LendSpoolFile(file, &handle, &position), 1);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(pread(static_cast<int>(handle), got, 8, 0), 6);
  EXPECT_EQ(std::string(got, 6), "abcdef");
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

// The send's lock and the deletion are kept: a second locked open and a
// deletion while it is held are refused; an unlocked open is not.
TEST_F(MemorySpoolFileTest, KeepsTheLockAndTheDeletion) {
  uint32_t error = 0;
  SpoolFile* held = OpenSpoolFile(kPath, &error);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(MemorySpoolFileLocked());
  EXPECT_EQ(OpenSpoolFile(kPath, &error), nullptr);
  EXPECT_EQ(error, kErrorSharingViolation);
  SpoolFile* looked = OpenSpoolFileUnlocked(kPath, &error);
  ASSERT_NE(looked, nullptr);
  EXPECT_EQ(CloseSpoolFile(looked), 1);
  EXPECT_TRUE(MemorySpoolFileLocked());
  EXPECT_EQ(DeleteFileByPath(kPath, &error), 0);
  EXPECT_EQ(error, kErrorSharingViolation);
  EXPECT_EQ(CloseSpoolFile(held), 1);
  EXPECT_FALSE(MemorySpoolFileLocked());

  EXPECT_EQ(DeleteFileByPath(kPath, &error), 1);
  EXPECT_FALSE(MemorySpoolFileExists());
  EXPECT_EQ(OpenSpoolFile(kPath, &error), nullptr);
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_EQ(DeleteFileByPath(kPath, &error), 0);
  EXPECT_EQ(error, kErrorFileNotFound);
}

}  // namespace
