// SPDX-License-Identifier: Apache-2.0
#include "stream/record_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/test_support.h"

namespace {

// A file of SIZE bytes whose byte i is a running pattern of i.
Bytes PatternBytes(uint32_t size) {
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

struct ReaderTest : ::testing::Test {
  void SetUp() override { ResetProcessState(); }
  void TearDown() override {
    if (file != nullptr) CloseSpoolFile(file);
  }
  // Writes CONTENT and starts the reader at body OFFSET, the body at BODY_START.
  void Open(const Bytes& bytes, uint32_t body_start, uint32_t offset) {
    content = bytes;
    file = OpenSpoolBytes(dir, content);
    ASSERT_NE(file, nullptr);
    reader = std::make_unique<RecordReader>();
    StartRecordReader(reader.get(), file, body_start, offset);
  }
  // Counts the file reads from here on.
  void CountReads() {
    g_spool_file_faults.armed = true;
    g_spool_file_faults.reads = 0;
  }

  TempDir dir;
  Bytes content;
  SpoolFile* file = nullptr;
  std::unique_ptr<RecordReader> reader;
};

TEST_F(ReaderTest, ReadsTheFileBytesAcrossBlockBoundaries) {
  // Reads of 1 to 7 bytes in turn walk over three block boundaries; every
  // read returns exactly the file's bytes at the running offset.
  const uint32_t body_start = 10;
  Open(PatternBytes(3 * kReaderBlockSize + 100), body_start, 3);
  uint32_t offset = 3;
  uint32_t want = 1;
  while (body_start + offset + want <= content.size()) {
    uint8_t out[8] = {};
    uint32_t got = 0;
    ASSERT_EQ(ReadRecordBytes(reader.get(), out, want, &got), 1);
    ASSERT_EQ(got, want) << "at body offset " << offset;
    for (uint32_t i = 0; i < want; i++) {
      ASSERT_EQ(out[i], content[body_start + offset + i]) << "at body offset " << offset + i;
    }
    offset += want;
    ASSERT_EQ(reader->offset, offset);
    want = want % 7 + 1;
  }
}

TEST_F(ReaderTest, SmallReadsInsideOneBlockCostOneFileRead) {
  Open(PatternBytes(kReaderBlockSize), 0, 0);
  CountReads();
  uint8_t out[4];
  uint32_t got = 0;
  for (uint32_t i = 0; i < kReaderBlockSize / 4; i++) {
    ASSERT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
    ASSERT_EQ(got, 4u);
  }
  EXPECT_EQ(g_spool_file_faults.reads, 1);
  EXPECT_EQ(reader->offset, kReaderBlockSize);
}

TEST_F(ReaderTest, ReadAtTheEndOfTheFileReturnsWhatIsLeft) {
  Open(PatternBytes(20), 5, 12);  // three bytes left
  uint8_t out[4] = {};
  uint32_t got = 99;
  ASSERT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(Bytes(out, out + 3), Bytes(content.begin() + 17, content.end()));
  EXPECT_EQ(reader->offset, 15u);

  ASSERT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader->offset, 15u);
}

TEST_F(ReaderTest, MoreThanOneBlockAtOnceIsRefused) {
  Open(PatternBytes(100), 0, 0);
  static uint8_t out[kReaderBlockSize + 1];
  uint32_t got = 99;
  EXPECT_EQ(ReadRecordBytes(reader.get(), out, kReaderBlockSize + 1, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader->offset, 0u);
}

TEST_F(ReaderTest, FailedReadReportsZeroAndKeepsTheOffset) {
  Open(PatternBytes(100), 0, 7);
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_read = 0;
  uint8_t out[4] = {};
  uint32_t got = 99;
  EXPECT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader->offset, 7u);

  // The next read goes to the file again and succeeds.
  ASSERT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(Bytes(out, out + 4), Bytes(content.begin() + 7, content.begin() + 11));
}

TEST_F(ReaderTest, SkipMovesTheOffsetWithoutReading) {
  Open(PatternBytes(3 * kReaderBlockSize), 0, 0);
  CountReads();
  ASSERT_EQ(SkipRecordBytes(reader.get(), 2 * kReaderBlockSize + 5), 1);
  EXPECT_EQ(reader->offset, 2 * kReaderBlockSize + 5);
  EXPECT_EQ(g_spool_file_faults.reads, 0);

  uint8_t out[2] = {};
  uint32_t got = 0;
  ASSERT_EQ(ReadRecordBytes(reader.get(), out, 2, &got), 1);
  EXPECT_EQ(Bytes(out, out + 2), Bytes(content.begin() + 2 * kReaderBlockSize + 5,
                                       content.begin() + 2 * kReaderBlockSize + 7));
}

TEST_F(ReaderTest, ReadsAfterAFarSkipWalkOnPastTheSmallRead) {
  // A skip far past the block is followed by a small read of the next
  // record head; reads that go on past it, one byte or a whole block at a
  // time, still return the file's bytes.
  Open(PatternBytes(4 * kReaderBlockSize), 0, 0);
  uint8_t out[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
  ASSERT_EQ(SkipRecordBytes(reader.get(), kReaderBlockSize + 100), 1);
  uint32_t offset = kReaderBlockSize + 104;
  for (uint32_t i = 0; i < 2 * kReaderProbeSize; i += 4) {
    ASSERT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
    ASSERT_EQ(got, 4u);
    ASSERT_EQ(Bytes(out, out + 4), Bytes(content.begin() + offset, content.begin() + offset + 4))
        << "at body offset " << offset;
    offset += 4;
  }

  ASSERT_EQ(SkipRecordBytes(reader.get(), kReaderBlockSize), 1);
  offset += kReaderBlockSize;
  static uint8_t whole[kReaderBlockSize];
  ASSERT_EQ(ReadRecordBytes(reader.get(), whole, kReaderBlockSize, &got), 1);
  ASSERT_EQ(got, kReaderBlockSize);
  EXPECT_EQ(Bytes(whole, whole + kReaderBlockSize),
            Bytes(content.begin() + offset, content.begin() + offset + kReaderBlockSize));
}

TEST_F(ReaderTest, HeadAfterALongPayloadIsReadAsAProbe) {
  // A record of the longest payload, read from the start of a block: its
  // payload ends just past the block, and the next head comes with a probe,
  // not with another block of page data. A short skip inside the block
  // reads on from the block.
  Open(PatternBytes(3 * kReaderBlockSize), 0, 0);
  uint8_t head[4] = {};
  uint32_t got = 0;
  ASSERT_EQ(ReadRecordBytes(reader.get(), head, 4, &got), 1);
  EXPECT_EQ(reader->block_length, kReaderBlockSize);
  ASSERT_EQ(SkipRecordBytes(reader.get(), 65534), 1);
  ASSERT_EQ(ReadRecordBytes(reader.get(), head, 4, &got), 1);
  EXPECT_EQ(Bytes(head, head + 4), Bytes(content.begin() + 65538, content.begin() + 65542));
  EXPECT_EQ(reader->block_offset, 65538u);
  EXPECT_EQ(reader->block_length, kReaderProbeSize);
  ASSERT_EQ(SkipRecordBytes(reader.get(), 100), 1);
  ASSERT_EQ(ReadRecordBytes(reader.get(), head, 4, &got), 1);
  EXPECT_EQ(reader->block_offset, 65538u);
}

TEST_F(ReaderTest, SkipBeyondTheReachablePositionsFails) {
  Open(PatternBytes(10), 100, 50);
  const uint32_t reachable = kMaxFilePosition - 100 - 50;
  EXPECT_EQ(SkipRecordBytes(reader.get(), reachable + 1), 0);
  EXPECT_EQ(reader->offset, 50u);
  EXPECT_EQ(SkipRecordBytes(reader.get(), reachable), 1);
  EXPECT_EQ(reader->offset, kMaxFilePosition - 100);

  // Beyond the last position everything reads as the end of the file.
  uint8_t out[4] = {};
  uint32_t got = 99;
  EXPECT_EQ(ReadRecordBytes(reader.get(), out, 4, &got), 1);
  EXPECT_EQ(got, 0u);
}

TEST_F(ReaderTest, GivenBackBytesAreReadAgainFromTheBlock) {
  Open(PatternBytes(kReaderBlockSize + 50), 0, kReaderBlockSize - 2);
  CountReads();
  uint8_t first[4] = {};
  uint8_t again[4] = {};
  uint32_t got = 0;
  ASSERT_EQ(ReadRecordBytes(reader.get(), first, 4, &got), 1);
  GiveBackRecordBytes(reader.get(), got);
  EXPECT_EQ(reader->offset, kReaderBlockSize - 2);
  ASSERT_EQ(ReadRecordBytes(reader.get(), again, 4, &got), 1);
  EXPECT_EQ(Bytes(first, first + 4), Bytes(again, again + 4));
  EXPECT_EQ(Bytes(again, again + 4),
            Bytes(content.begin() + kReaderBlockSize - 2, content.begin() + kReaderBlockSize + 2));
  EXPECT_EQ(g_spool_file_faults.reads, 1);
}

}  // namespace
