// SPDX-License-Identifier: Apache-2.0
#include "sender/section_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spool_file.h"
#include "sender/block_buffer.h"
#include "testing/kernel_copy_faults.h"
#include "testing/recording_printer.h"
#include "testing/spool_builder.h"
#include "testing/spool_file_test.h"
#include "testing/test_support.h"

namespace {

// A status that no operation sets: a slot still holding it was not written.
constexpr StatusCode kUntouched = 0x5A5A;

// What Locate found. The defaults stand for a file that could not be opened: result 0 and an
// untouched status, so a test that asserts result 1 stops there.
struct Located {
  int result = 0;
  StatusCode status = kUntouched;
  SpoolSections sections;
};

// Each test gets a folder for its spool file and a recording printer with a
// document started, as the launcher leaves it.
class SectionCopyTest : public SpoolFileTest {
 protected:
  // The base fixture is set up first. The assertions stop a test early if the printer or its
  // document is not ready, since the tests in this fixture send through that open document.
  void SetUp() override {
    SpoolFileTest::SetUp();
    printer = OpenRecordingPrinter(&recording);
    ASSERT_NE(printer, nullptr);
    SpoolerDocInfo info = {"job", nullptr, "RAW", nullptr};
    ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
  }
  // The send state is global and outlives the fixture. A strict copy that failed in a full block
  // leaves its buffer in the state's slot, so it is released here to keep one test's buffer from
  // reaching the next.
  void TearDown() override {
    SpoolFileTest::TearDown();
    SpoolerClosePrinter(printer);
    ReleaseBlockBuffer(&g_send_state);
  }

  // Opens BYTES as the fixture's spool file and locates its sections. The file stays open as
  // `file`, so a later call replaces the file that copies read from, not only the section values.
  Located Locate(const Bytes& bytes) {
    Located out;
    if (Open(bytes) == nullptr) return out;
    out.result = LocateSections(file, &out.sections, &g_send_state, &out.status);
    return out;
  }

  RecordingPrinter recording;
  // Tests pass the address of this handle, as the channel functions take a reference to the
  // caller's handle.
  PrinterChannel printer = nullptr;
  StatusCode range_status = kUntouched;  // what CopyFileRange reports
};

// ---------------------------------------------------------------------------
// CopySection.

TEST_F(SectionCopyTest, CopySectionSendsThePrefixAndTheTrailerWhole) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  ASSERT_EQ(located.result, 1);
  StatusCode status = kUntouched;
  EXPECT_EQ(CopySection(file, &printer, kSectionPrefix, &located.sections, &g_send_state, &status),
            1);
  EXPECT_EQ(CopySection(file, &printer, kSectionTrailer, &located.sections, &g_send_state, &status),
            1);
  // A successful copy leaves the status slot alone, so the value set before the first call must
  // survive both.
  EXPECT_EQ(status, kUntouched);
  ASSERT_EQ(recording.writes.size(), 2u);
  // The prefix is the first 40 bytes and the trailer the 7 bytes from 503 up to 510. Each must be
  // one write of its own, in the order of the calls.
  EXPECT_EQ(recording.writes[0], Slice(bytes, 0, 40));
  EXPECT_EQ(recording.writes[1], Slice(bytes, 503, 510));
}

TEST_F(SectionCopyTest, CopySectionSendsNothingForAnEmptySectionOrAnotherKind) {
  // CopySection looks up a length for the prefix and the trailer only. Any other kind keeps length
  // 0 and returns 1 before the file is touched, the same way out as a section that is really
  // empty.
  struct {
    const char* name;
    Bytes bytes;
    uint32_t kind;
  } const kCases[] = {
      {"prefix of a file that starts with the job-start marker", kJobStartBytes, kSectionPrefix},
      {"trailer of a file that starts with the job-start marker", kJobStartBytes, kSectionTrailer},
      {"trailer when the end-of-job marker ends the file", PrefixBodyTrailer(503), kSectionTrailer},
      {"the body", PrefixBodyTrailer(), kSectionBody},
      {"kind 0", PrefixBodyTrailer(), 0},
      {"kind 3", PrefixBodyTrailer(), 3},
      {"kind 5", PrefixBodyTrailer(), 5},
      {"kind all ones", PrefixBodyTrailer(), 0xFFFFFFFF},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Located located = Locate(c.bytes);
    ASSERT_EQ(located.result, 1);
    // Position 1 is a marker: a copy that moved the file to a section or read from it would not
    // leave it there.
    ASSERT_EQ(SeekSpoolFile(file, 1, SeekOrigin::kBegin), 1u);
    // The counters are cleared and armed only after the test's own seek, so the zero counts below
    // speak for CopySection alone.
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    StatusCode status = kUntouched;
    EXPECT_EQ(CopySection(file, &printer, c.kind, &located.sections, &g_send_state, &status), 1);
    EXPECT_EQ(status, kUntouched);
    EXPECT_EQ(g_spool_file_faults.reads, 0);
    EXPECT_EQ(g_spool_file_faults.seeks, 0);
    // The faults are switched off again before Position() is asked, so that the question itself
    // cannot run into them.
    g_spool_file_faults = SpoolFileFaults{};
    EXPECT_EQ(Position(), 1u);
    EXPECT_EQ(recording.write_calls, 0);
  }
}

TEST_F(SectionCopyTest, CopySectionFailures) {
  Located located = Locate(PrefixBodyTrailer());
  ASSERT_EQ(located.result, 1);
  // Trailer bytes 500 to 520 are asked for, while the real trailer ends at 510. The seek can
  // succeed, but the read comes up short.
  SpoolSections past_the_end = located.sections;
  past_the_end.trailer_start = 500;
  past_the_end.trailer_length = 20;
  // Seven bytes in front of the job-start marker give a prefix with a length but no start. The
  // length gets CopySection past its empty check, and the missing start must then fail in
  // SeekSection.
  Located unsigned_prefix = Locate(SpoolBuilder().Raw("abcdefg").JobStart().bytes);
  ASSERT_EQ(unsigned_prefix.result, 1);
  ASSERT_EQ(Fields(unsigned_prefix.sections), (std::vector<uint32_t>{kNotSet, 7, kNotSet, 0, 7}));
  // Locate left the seven-byte example open, so the file that the other cases describe is opened
  // again.
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);

  struct {
    const char* name;
    uint32_t kind;
    const SpoolSections* sections;
    // The three fail fields hold the zero-based index of the call that is to fail, with -1 for
    // none. Each case fails at most one of them, so the status can be traced to one cause.
    int fail_seek;
    int fail_read;
    int fail_write;
    StatusCode status;
  } const kCases[] = {
      {"prefix start not set while its length is 7", kSectionPrefix, &unsigned_prefix.sections, -1,
       -1, -1, kStatusFile},
      {"the move to the prefix fails", kSectionPrefix, &located.sections, 0, -1, -1, kStatusFile},
      {"the move to the trailer fails", kSectionTrailer, &located.sections, 0, -1, -1, kStatusFile},
      {"the read of the prefix fails", kSectionPrefix, &located.sections, -1, 0, -1, kStatusFile},
      {"the read of the trailer fails", kSectionTrailer, &located.sections, -1, 0, -1, kStatusFile},
      {"a trailer running past the end of the file", kSectionTrailer, &past_the_end, -1, -1, -1,
       kStatusFile},
      {"the write of the prefix fails", kSectionPrefix, &located.sections, -1, -1, 0,
       kStatusDocument},
      {"the write of the trailer fails", kSectionTrailer, &located.sections, -1, -1, 0,
       kStatusDocument},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh fault record restarts the call counts, so index 0 means the first seek or read of
    // this case and not of the whole test.
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_seek = c.fail_seek;
    g_spool_file_faults.fail_read = c.fail_read;
    recording.writes.clear();
    // The write index is counted from here too; without the reset, a case with fail_write 0 would
    // no longer meet its failure.
    recording.write_calls = 0;
    recording.fail_write = c.fail_write;
    StatusCode status = kUntouched;
    EXPECT_EQ(CopySection(file, &printer, c.kind, c.sections, &g_send_state, &status), 0);
    EXPECT_EQ(status, c.status);
    // A refused write is counted in write_calls but leaves no entry in writes, which is why the
    // two are checked apart.
    EXPECT_TRUE(recording.writes.empty());
    // Nothing is written once the file has failed.
    EXPECT_EQ(recording.write_calls, c.status == kStatusFile ? 0 : 1);
  }
}

TEST_F(SectionCopyTest, CopySectionWithoutMemoryIsStatus8) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs its address space";
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  // A prefix of 16 MiB, far longer than the file. That does no harm, as the buffer is requested
  // before anything is read, so the missing memory is met first.
  SpoolSections large = {kSpoolSectionsSize, 0, 0x01000000, kNotSet, 0, 0x01000000};
  EXPECT_EQ(RunWithoutMemory([&] {
              StatusCode status = kUntouched;
              int result =
                  CopySection(file, &printer, kSectionPrefix, &large, &g_send_state, &status);
              // All checks are folded into one value, 0 when they hold and 101 when one does not,
              // for RunWithoutMemory to hand back.
              return result == 0 && status == kStatusMemory && recording.write_calls == 0 ? 0 : 101;
            }),
            0);
}

// ---------------------------------------------------------------------------
// CopyFileRange.

struct RangeCase {
  // A byte count and the sizes of the writes it must produce, in order.
  uint32_t count;
  std::vector<size_t> writes;
};

TEST_F(SectionCopyTest, CopyFileRangeSendsFullBlocksThenTheRest) {
  // Full blocks are taken only while more than one block is left, so the last piece can itself be
  // a full block. 524288 bytes make one write, 524289 make 524288 and 1, and 1048576 make two
  // equal writes with no empty one after them. A count of 0 still makes one write of zero bytes.
  const RangeCase kCases[] = {
      {0, {0}},
      {1, {1}},
      {524287, {524287}},
      {524288, {524288}},
      {524289, {524288, 1}},
      {1048576, {524288, 524288}},
      {1048577, {524288, 524288, 1}},
  };
  // Long enough for the largest case, which reads from 100 up to 1048677.
  Bytes bytes = SpoolBuilder().Data('h', 1100000).bytes;
  ASSERT_NE(Open(bytes), nullptr);
  for (bool strict : {false, true}) {
    for (const RangeCase& c : kCases) {
      SCOPED_TRACE((strict ? "strict, " : "not strict, ") + std::to_string(c.count) + " bytes");
      recording.writes.clear();
      // Starting at 100 shows that the copy begins at the file's current position and not at its
      // start.
      ASSERT_EQ(SeekSpoolFile(file, 100, SeekOrigin::kBegin), 100u);
      EXPECT_TRUE(CopyFileRange(file, &printer, c.count, strict, &g_send_state, &range_status));
      EXPECT_EQ(WriteSizes(recording), c.writes);
      EXPECT_EQ(Joined(recording), Slice(bytes, 100, 100 + c.count));
      // In strict mode the slot is emptied before the last piece is sent, and otherwise it is
      // never filled, so both modes end with it empty.
      EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
      EXPECT_EQ(Position(), 100 + c.count);
    }
  }
}

TEST_F(SectionCopyTest, StrictCopyLeavesTheFailedBlockInTheSlot) {
  Bytes bytes = SpoolBuilder().Data('h', 3 * kBlockSize).bytes;
  ASSERT_NE(Open(bytes), nullptr);
  recording.fail_write = 1;  // the second full block
  // Blocks are numbered from 0: the first is accepted, the second is refused, and the third is
  // never tried. That gives one recorded write but two write calls.
  EXPECT_FALSE(CopyFileRange(file, &printer, 3 * kBlockSize, true, &g_send_state, &range_status));
  ASSERT_EQ(WriteSizes(recording), (std::vector<size_t>{kBlockSize}));
  EXPECT_EQ(recording.writes[0], Slice(bytes, 0, kBlockSize));
  EXPECT_EQ(recording.write_calls, 2);
  // The failure came inside the loop of full blocks, where a strict copy returns without freeing
  // its buffer. The slot is now the only owner.
  EXPECT_NE(g_send_state.block_buffer.block, nullptr);
  ReleaseBlockBuffer(&g_send_state);  // as closing the job does
  EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
}

TEST_F(SectionCopyTest, StrictCopyReleasesABufferLeftBehind) {
  Bytes bytes = SpoolBuilder().Data('h', 2 * kBlockSize).bytes;
  ASSERT_NE(Open(bytes), nullptr);
  recording.fail_write = 0;
  // Two blocks are needed here. A count of one block would be sent as the last piece, after the
  // slot is emptied, and a failure would leave nothing behind.
  EXPECT_FALSE(CopyFileRange(file, &printer, 2 * kBlockSize, true, &g_send_state, &range_status));
  ASSERT_NE(g_send_state.block_buffer.block, nullptr);
  // The next strict copy takes the slot; the sanitizer sees any buffer lost.
  ASSERT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kBegin), 0u);
  // The failure at index 0 was used up by the first copy, so both writes now succeed. One byte
  // over a block makes this copy enter the loop of full blocks and then empty the slot for its
  // last piece.
  EXPECT_TRUE(CopyFileRange(file, &printer, kBlockSize + 1, true, &g_send_state, &range_status));
  EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
}

TEST_F(SectionCopyTest, CopyFileRangeWithoutABufferFails) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs its address space";
  ASSERT_NE(Open(SpoolBuilder().Data('h', 2 * kBlockSize).bytes), nullptr);
  // Both modes must fail alike. The buffer is checked before the strict branch, so even a strict
  // copy leaves the slot as it was.
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "not strict");
    EXPECT_EQ(
        RunWithoutMemory([&] {
          bool sent =
              CopyFileRange(file, &printer, kBlockSize + 1, strict, &g_send_state, &range_status);
          return !sent && recording.write_calls == 0 && g_send_state.block_buffer.block == nullptr
                     ? 0
                     : 101;
        }),
        0);
  }
}

// One failing copy: the file and count it starts from, the call that fails, and what must be left
// behind. An index of -1 injects no failure, and such a case fails because the file is too short.
struct RangeFailureCase {
  const char* name;
  // Size of the whole spool file, including the 4 bytes that the builder adds in front of the
  // data.
  uint32_t file_size;
  uint32_t count;
  int fail_read;
  int fail_write;
  std::vector<size_t> writes;  // what reached the printer
  // True only when the failure falls in a full block that has more bytes after it. By the last
  // piece the slot is already empty, and the buffer is freed on success and failure alike.
  bool left_in_slot;           // in strict mode
};

TEST_F(SectionCopyTest, CopyFileRangeFailsOnEveryFailedReadOrWrite) {
  const uint32_t B = kBlockSize;
  // With B + 10 bytes, call 0 is the full block and call 1 the last piece of 10, so failing call 1
  // leaves the slot empty. With 3 * B, call 1 is still a full block and the buffer stays. In the
  // file of B + B / 2 bytes the second block gets only half of what it asks for, which counts as a
  // failure although no fault is injected.
  const RangeFailureCase kCases[] = {
      {"the read of the first full block fails", 2 * B, 2 * B, 0, -1, {}, true},
      {"the read of the second full block fails", 3 * B, 3 * B, 1, -1, {B}, true},
      {"the write of the first full block fails", 2 * B, 2 * B, -1, 0, {}, true},
      {"the read of the last piece fails", 2 * B, B + 10, 1, -1, {B}, false},
      {"the write of the last piece fails", 2 * B, B + 10, -1, 1, {B}, false},
      {"the read of a lone last piece fails", 100, 100, 0, -1, {}, false},
      {"the write of a lone last piece fails", 100, 100, -1, 0, {}, false},
      {"the write of zero bytes fails", 100, 0, -1, 0, {}, false},
      {"a last piece running past the end of the file", 1000, 2000, -1, -1, {}, false},
      {"a full block running past the end of the file", B + B / 2, 3 * B, -1, -1, {B}, true},
      {"a last piece one byte past the end", B + 10, B + 11, -1, -1, {B}, false},
  };
  for (bool strict : {false, true}) {
    for (const RangeFailureCase& c : kCases) {
      SCOPED_TRACE(std::string(strict ? "strict: " : "not strict: ") + c.name);
      // The data is 4 bytes shorter than the file is to be, which makes room for the record head.
      // The cases that run one byte past the end depend on this exact size.
      ASSERT_NE(Open(SpoolBuilder().Data('h', c.file_size - 4).bytes), nullptr);
      recording.writes.clear();
      recording.write_calls = 0;
      recording.fail_write = c.fail_write;
      // Armed after the file is open, so that read 0 is the first read of the copy.
      g_spool_file_faults = SpoolFileFaults{};
      g_spool_file_faults.armed = true;
      g_spool_file_faults.fail_read = c.fail_read;
      EXPECT_FALSE(CopyFileRange(file, &printer, c.count, strict, &g_send_state, &range_status));
      EXPECT_EQ(WriteSizes(recording), c.writes);
      // A copy that is not strict frees its own buffer on every failure, so only strict cases can
      // find one here.
      EXPECT_EQ(g_send_state.block_buffer.block != nullptr, strict && c.left_in_slot);
      // Empties the slot so that the next case sees only what its own copy left.
      ReleaseBlockBuffer(&g_send_state);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// A printer that writes to a file takes sections and ranges straight from
// the spool file: the same bytes, and the same failures.

struct DirectCopyTest : SectionCopyTest {
  // Opens a file printer on OUT, or one whose document goes to OUTPUT.
  PrinterChannel OpenFilePrinter(const std::string& output = "") {
    PrinterChannel opened = nullptr;
    EXPECT_EQ(SpoolerOpenPrinter(("file:" + dir.File("out.prn")).c_str(), &opened), 1);
    SpoolerDocInfo info = {"job", output.c_str(), "RAW", nullptr};
    // The document is started here because the copies write into an open document and do not start
    // one themselves.
    EXPECT_EQ(SpoolerStartDocument(opened, 1, &info), 1);
    return opened;
  }
  // Ends the document and gives what reached the printer's file.
  Bytes Output(PrinterChannel file_printer) {
    // The document is ended and the printer closed before the file is read, so that nothing is
    // still held back. The handle comes by value, so the caller's copy is not cleared and must not
    // be used afterwards.
    SpoolerEndDocument(file_printer);
    SpoolerClosePrinter(file_printer);
    return ReadFileBytes(dir.File("out.prn"));
  }
};

TEST_F(DirectCopyTest, RangesArriveWhole) {
  // These sizes lie on both sides of the block limit: nothing, a single byte, one full block, one
  // byte more, and two blocks plus one.
  for (uint32_t size : {0u, 1u, 524288u, 524289u, 1048577u}) {
    SCOPED_TRACE(size);
    // Ten bytes are skipped before the copy, so each range ends exactly at the end of the file.
    Bytes bytes = Filler(size + 10);
    Open(bytes);
    PrinterChannel file_printer = OpenFilePrinter();
    ASSERT_EQ(SeekSpoolFile(file, 10, SeekOrigin::kBegin), 10u);
    // This printer takes bytes from a file, so the copy goes through SendBlocksFromFile. Its loop
    // runs at least once, so a size of 0 also makes one call to the printer.
    EXPECT_TRUE(CopyFileRange(file, &file_printer, size, true, &g_send_state, &range_status));
    EXPECT_EQ(Position(), size + 10);
    // The direct route has no buffer, so the slot stays empty even though the copy is strict.
    EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
    EXPECT_EQ(Output(file_printer), Slice(bytes, 10, size + 10));
  }
}

TEST_F(DirectCopyTest, SectionsArriveWhole) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  PrinterChannel file_printer = OpenFilePrinter();
  StatusCode status = kUntouched;
  EXPECT_EQ(
      CopySection(file, &file_printer, kSectionPrefix, &located.sections, &g_send_state, &status),
      1);
  EXPECT_EQ(
      CopySection(file, &file_printer, kSectionTrailer, &located.sections, &g_send_state, &status),
      1);
  EXPECT_EQ(status, kUntouched);
  // The printer's file holds both sections back to back, 40 and 7 bytes. It shows order and
  // content but not where one write ended and the next began.
  Bytes expected = Slice(bytes, 0, 40);
  Bytes trailer = Slice(bytes, 503, 510);
  expected.insert(expected.end(), trailer.begin(), trailer.end());
  EXPECT_EQ(Output(file_printer), expected);
}

TEST_F(DirectCopyTest, ShortFileAndFullDeviceFail) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);

  // A range that runs past the end of the file, and a section whose start
  // lies there, are short reads.
  PrinterChannel file_printer = OpenFilePrinter();
  ASSERT_EQ(SeekSpoolFile(file, 500, SeekOrigin::kBegin), 500u);
  // The first piece already asks for 524288 bytes from position 500, far past the end of the file,
  // so the copy fails without reaching a second piece.
  EXPECT_FALSE(CopyFileRange(file, &file_printer, 600000, false, &g_send_state, &range_status));
  SpoolSections beyond = located.sections;
  // Only the start is changed. The length stays 7, so the section does not count as empty and the
  // copy is really tried.
  beyond.trailer_start = 600;
  StatusCode status = kUntouched;
  EXPECT_EQ(CopySection(file, &file_printer, kSectionTrailer, &beyond, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  // Called to end the document and close the printer; the bytes it returns are not needed.
  Output(file_printer);

  // Every write to a full device fails.
  PrinterChannel full = OpenFilePrinter("/dev/full");
  // The failed range above started at 500, so the file is moved back to where 100 bytes can be
  // read. The failure can then come only from the output.
  ASSERT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kBegin), 0u);
  EXPECT_FALSE(CopyFileRange(file, &full, 100, true, &g_send_state, &range_status));
  // STATUS still holds kStatusFile from the section above, so the next check also proves that this
  // failure was written to it.
  EXPECT_EQ(CopySection(file, &full, kSectionPrefix, &located.sections, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusDocument);
  SpoolerClosePrinter(full);
}

TEST_F(DirectCopyTest, InjectedReadFailureStillCounts) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  PrinterChannel file_printer = OpenFilePrinter();
  g_spool_file_faults.armed = true;
  // On this route CopySection does not use ReadExactly. The injected failure of read 0 must reach
  // the direct copy all the same and come back as a file error, with no bytes in the output.
  g_spool_file_faults.fail_read = 0;
  StatusCode status = kUntouched;
  EXPECT_EQ(
      CopySection(file, &file_printer, kSectionPrefix, &located.sections, &g_send_state, &status),
      0);
  EXPECT_EQ(status, kStatusFile);
  EXPECT_EQ(Output(file_printer), Bytes{});
}

// The kernel copy's error does not say which side failed; a read of the
// spool file where the copy stopped does. A spool file that cannot be read
// is a failed read (status 3 for a prefix or trailer), a readable one means
// the output refused the bytes (status 11); either is reported with the
// path of the file that failed. Page data fails alike, as status 10. The
// kernel copies to a printer's file that is no regular file, here a device.
TEST_F(DirectCopyTest, AnErrorInsideTheKernelCopyIsTakenForTheSideThatFailed) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  // Both cases make the kernel copy fail in the same way and differ only in whether the spool file
  // can still be read. That alone must decide the status and the path that is reported.
  struct {
    const char* name;
    bool unreadable;
    StatusCode status;
    std::string reported;
  } const kCases[] = {
      {"the spool file cannot be read", true, kStatusFile, dir.File("job.spl")},
      {"the output refuses the bytes", false, kStatusDocument, "/dev/null"},
  };
  for (const auto& c : kCases) {
    for (uint32_t kind : {kSectionPrefix, kSectionTrailer}) {
      SCOPED_TRACE(std::string(c.name) + (kind == kSectionPrefix ? ", prefix" : ", trailer"));
      PrinterChannel file_printer = nullptr;
      ASSERT_EQ(SpoolerOpenPrinter("file:/dev/null", &file_printer), 1);
      SpoolerDocInfo info = {"job", nullptr, "RAW", nullptr};
      ASSERT_EQ(SpoolerStartDocument(file_printer, 1, &info), 1);
      // Set only once the printer is open and its document started, so those steps run without the
      // fault.
      g_kernel_copy_faults.fail_copy = true;
      g_kernel_copy_faults.unreadable = c.unreadable;
      StatusCode status = kUntouched;
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(CopySection(file, &file_printer, kind, &located.sections, &g_send_state, &status),
                0);
      std::string reported = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, c.status);
      // The path stands between separators in the pattern, so the message must name this file
      // together with the error text.
      EXPECT_NE(reported.find(": " + c.reported + ": Input/output error\n"), std::string::npos)
          << reported;

      // The trailer case moved the file to 503. A range of 100 bytes from there would run past the
      // end and fail for the wrong reason, so the copy starts from 0.
      ASSERT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kBegin), 0u);
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(CopyFileRange(file, &file_printer, 100, true, &g_send_state, &range_status));
      ::testing::internal::GetCapturedStderr();
      // The faults are cleared before the document is given up, so that the abort and the close
      // below run normally and must succeed.
      g_kernel_copy_faults = KernelCopyFaults{};
      EXPECT_EQ(SpoolerAbortDocument(file_printer), 1);
      EXPECT_EQ(SpoolerClosePrinter(file_printer), 1);
    }
  }
}

// Moving past what the kernel copied is no seek of the caller's: a seek
// that a test makes fail is not taken by it, and the blocks stay in order.
TEST_F(DirectCopyTest, CopyMovesThePositionWithoutASeek) {
  // Two full blocks and 7 bytes make three pieces, so the position has to be carried forward
  // between pieces twice.
  Bytes bytes = Filler(2 * kBlockSize + 7);
  Open(bytes);
  PrinterChannel file_printer = OpenFilePrinter();
  g_spool_file_faults.armed = true;
  // The first counted seek would fail. Were the position moved by such a seek, the copy would
  // break after its first block; ReturnSpoolFile moves it instead.
  g_spool_file_faults.fail_seek = 0;
  EXPECT_TRUE(
      CopyFileRange(file, &file_printer, 2 * kBlockSize + 7, true, &g_send_state, &range_status));
  EXPECT_EQ(g_spool_file_faults.seeks, 0);
  // Equal bytes over the whole file show that each piece started where the one before it ended,
  // with none repeated or skipped.
  EXPECT_EQ(Output(file_printer), bytes);
}
