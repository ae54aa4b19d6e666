// SPDX-License-Identifier: Apache-2.0
#include "stream/sections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spool_file.h"
#include "stream/command_record.h"
#include "testing/spool_builder.h"
#include "testing/spool_file_test.h"
#include "testing/test_support.h"

namespace {

// A status that no operation sets: a slot still holding it was not written.
constexpr StatusCode kUntouched = 0x5A5A;
// The size of the blocks in which the marker searches read the file.
constexpr uint32_t kSearchBlock = 65536;

// A record whose every field holds a value that LocateSections never sets.
SpoolSections Scribbled() {
  SpoolSections sections;
  // The value comes back in LocatesEveryLayout, which checks that this field is still the same
  // after a successful run.
  sections.size = 0x11111111;
  sections.prefix_start = 0x22222222;
  sections.prefix_length = 0x33333333;
  sections.trailer_start = 0x44444444;
  sections.trailer_length = 0x55555555;
  sections.body_start = 0x66666666;
  return sections;
}

// What one run of a locator gave back. The status starts as kUntouched, so a run that succeeds and
// still writes a status is noticed.
struct Located {
  int result = 0;
  StatusCode status = kUntouched;
  SpoolSections sections;
};

// The locator as the simplest reading of it: a move and a three-byte read at
// every examined offset, the job-start marker from offset 0 upward, the
// end-of-job marker from the size minus 3 down to 1.
Located LocateByOffsets(SpoolFile* file) {
  Located out;
  SpoolSections& found = out.sections;
  // The locator under test leaves this field alone. The two can still be compared through Fields,
  // whose expected lists have no entry for the size.
  found.size = kSpoolSectionsSize;
  found.prefix_start = kNotSet;
  found.prefix_length = 0;
  found.trailer_start = kNotSet;
  found.trailer_length = 0;
  found.body_start = kNotSet;
  uint8_t three[3];
  // A short read counts as a failure. In a file of 5 bytes offset 2 still yields three bytes,
  // while offset 3 yields two and fails, so the upward search ends there without a bounds check of
  // its own.
  auto read_at = [&](uint32_t offset) {
    uint32_t got = 0;
    return SeekSpoolFile(file, offset, SeekOrigin::kBegin) == offset &&
           ReadSpoolFile(file, three, 3, &got) == 1 && got == 3;
  };
  auto is = [&](const Bytes& marker) {
    return three[0] == marker[0] && three[1] == marker[1] && three[2] == marker[2];
  };
  // Returns a copy of OUT as it stands, so the fields found before the failure stay in the result,
  // as they do in the locator.
  auto fail = [&]() {
    out.result = 0;
    out.status = kStatusFile;
    return out;
  };

  uint32_t size = SpoolFileSize(file);
  // A file of fewer than three bytes fails here, before its first two bytes are compared with the
  // prefix signature.
  if (size == kInvalidSize || !read_at(0)) return fail();
  if (three[0] == 0x1B && three[1] == 0x25) found.prefix_start = 0;
  // Running out of file and failing to read both end in status 3, so the loop need not tell them
  // apart.
  for (uint32_t offset = 0;; offset++) {
    if (offset >= size || !read_at(offset)) return fail();
    if (is(kJobStartBytes)) {
      found.prefix_length = offset;
      found.body_start = offset;
      break;
    }
  }
  out.result = 1;
  // A job-start marker was found, so the size is at least 3 and the subtraction cannot wrap.
  // Position is unsigned: stopping at 1 leaves offset 0 unexamined and also keeps the countdown
  // from wrapping below zero. With a size of 3 the loop does not run.
  for (uint32_t position = size - 3; position >= 1; position--) {
    if (!read_at(position)) return fail();
    if (is(kEndOfJobBytes)) {
      // A marker that ends the file leaves the trailer unset. With the marker at 500, size 503
      // gives no trailer, and size 504 gives one that starts at 503 and is 1 byte long.
      if (position + 3 < size) {
        found.trailer_start = position + 3;
        found.trailer_length = size - position - 3;
      }
      // The highest marker decides even when no byte follows it; a lower marker is not tried in
      // its place.
      break;
    }
  }
  return out;
}

// Each test gets a folder for its spool file.
class SectionsTest : public SpoolFileTest {
 protected:
  // Leaves the fixture's file open on BYTES, so a caller can run LocateByOffsets or SeekSection on
  // the same file afterwards. If the file cannot be opened, the result is 0 with the status
  // untouched and the fields scribbled, which matches no expectation in these tests.
  Located Locate(const Bytes& bytes) {
    Located out;
    out.sections = Scribbled();
    if (Open(bytes) == nullptr) return out;
    // The block size is passed explicitly because the planted offsets below are worked out for
    // blocks of 65536 bytes. LocateSections itself would search in blocks of kSearchBlockSize,
    // which hold each of those files whole and would put no boundary near the markers.
    out.result =
        LocateSectionsInBlocks(file, &out.sections, kSearchBlock, &g_send_state, &out.status);
    return out;
  }
};

// ---------------------------------------------------------------------------
// LocateSections: where the sections lie.

struct LayoutCase {
  const char* name;
  Bytes bytes;
  std::vector<uint32_t> fields;  // prefix start, prefix length, trailer start, trailer length,
                                 // body start
};

TEST_F(SectionsTest, LocatesEveryLayout) {
  const uint32_t N = kNotSet;
  // The expected fields rely on Filler producing neither marker by itself. The marker at 200 wins
  // over the one at 100: the trailer starts at 203 and has 300 - 203 = 97 bytes.
  Bytes two_ends = Filler(300);
  Plant(&two_ends, 10, kJobStartBytes);
  Plant(&two_ends, 100, kEndOfJobBytes);
  Plant(&two_ends, 200, kEndOfJobBytes);
  Bytes body_only = SpoolBuilder().JobStart().Byte('c', 1).Word('t', 0).Data('h', 20).End().bytes;
  // For the 510-byte file the end-of-job marker takes up bytes 500 to 502, so the trailer starts
  // at 503 and has 7 bytes. Where that marker stands before the body, at offset 2 of 12 bytes, the
  // trailer starts at 5 with 7 bytes and so covers the body that starts at 7.
  const LayoutCase kCases[] = {
      {"the job-start marker alone", kJobStartBytes, {N, 0, N, 0, 0}},
      {"prefix, body at 40, end-of-job at 500, size 510", PrefixBodyTrailer(), {0, 40, 503, 7, 40}},
      {"the end-of-job marker ends the file", PrefixBodyTrailer(503), {0, 40, N, 0, 40}},
      {"one byte after the end-of-job marker", PrefixBodyTrailer(504), {0, 40, 503, 1, 40}},
      {"body without an end-of-job marker", body_only, {N, 0, N, 0, 0}},
      {"two end-of-job markers: the later one counts", two_ends, {N, 10, 203, 97, 10}},
      {"other bytes before the job-start marker at 7",
       SpoolBuilder().Raw("abcdefg").JobStart().EndOfJob().Raw("TT").bytes,
       {N, 7, 13, 2, 7}},
      {"the prefix signature's third byte is not compared",
       SpoolBuilder().Raw(Bytes{0x1B, 0x25}).JobStart().bytes,
       {0, 2, N, 0, 2}},
      {"the prefix signature followed by a zero byte",
       SpoolBuilder().Raw(Bytes{0x1B, 0x25, 0x00}).JobStart().bytes,
       {0, 3, N, 0, 3}},
      {"the prefix signature counts only at offset 0",
       SpoolBuilder().Raw("x").Raw(Bytes{0x1B, 0x25}).JobStart().bytes,
       {N, 3, N, 0, 3}},
      {"an end-of-job marker before the body defines the trailer",
       SpoolBuilder().Raw("xx").EndOfJob().Raw("yy").JobStart().Raw("zz").bytes,
       {N, 7, 5, 7, 7}},
      {"an end-of-job marker at offset 1 is examined",
       SpoolBuilder().Raw("x").EndOfJob().JobStart().bytes,
       {N, 4, 4, 3, 4}},
      {"an end-of-job marker at offset 0 is never examined",
       SpoolBuilder().EndOfJob().JobStart().bytes,
       {N, 3, N, 0, 3}},
      {"a body of four bytes", SpoolBuilder().JobStart().Raw("T").bytes, {N, 0, N, 0, 0}},
      {"the end-of-job marker right after the job-start marker",
       SpoolBuilder().JobStart().EndOfJob().Raw("T").bytes,
       {N, 0, 6, 1, 0}},
      {"near misses of both markers",
       SpoolBuilder()
           .Raw(Bytes{0x1B, 0x27, 0x30, 0x1B, 0x27})
           .JobStart()
           .Raw(Bytes{0x1B, 0x00, 0x01})
           .EndOfJob()
           .Raw(Bytes{0x1B, 0x00, 0x1B, 0x00})
           .bytes,
       {N, 5, 14, 4, 5}},
  };
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Located got = Locate(c.bytes);
    EXPECT_EQ(got.result, 1);
    // The locator writes a status only when it fails; a caller must go by the result, not by the
    // status.
    EXPECT_EQ(got.status, kUntouched);
    EXPECT_EQ(Fields(got.sections), c.fields);
    EXPECT_EQ(got.sections.size, 0x11111111u);  // not the locator's to set
    // The reference search has to meet the same hand-written table, which gives its answers weight
    // in the tests that have no such table.
    EXPECT_EQ(Fields(LocateByOffsets(file).sections), c.fields);
  }
}

// Here the fields are what a failed run leaves behind, in the order of LayoutCase: the record is
// cleared first, and whatever was found before the failure stays.
struct FailedLayoutCase {
  const char* name;
  Bytes bytes;
  std::vector<uint32_t> fields;
};

TEST_F(SectionsTest, FailsWithoutAJobStartMarker) {
  const uint32_t N = kNotSet;
  // Two bytes of prefix signature leave the prefix start unset, because the size check comes
  // before the signature is compared. With a longer prefix its start is set to 0, but its length
  // stays 0 until a job-start marker is found. The trailer stays unset too, although an end-of-job
  // marker with a byte after it is there: that search runs only after the first one succeeds.
  const FailedLayoutCase kCases[] = {
      {"an empty file", {}, {N, 0, N, 0, N}},
      {"one byte", {0x1B}, {N, 0, N, 0, N}},
      {"two bytes", {0x1B, 0x27}, {N, 0, N, 0, N}},
      {"the prefix signature alone", {0x1B, 0x25}, {N, 0, N, 0, N}},
      {"no job-start marker", Filler(1000), {N, 0, N, 0, N}},
      {"a prefix and no job-start marker",
       SpoolBuilder().Prefix("abc").EndOfJob().Raw("T").bytes,
       {0, 0, N, 0, N}},
      {"a job-start marker cut off by the end of the file",
       SpoolBuilder().Raw("abc").Raw(Bytes{0x1B, 0x27}).bytes,
       {N, 0, N, 0, N}},
  };
  for (const FailedLayoutCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Located got = Locate(c.bytes);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.status, kStatusFile);
    EXPECT_EQ(Fields(got.sections), c.fields);
  }
}

TEST_F(SectionsTest, AgreesWithTheOffsetByOffsetSearchOnEveryTruncation) {
  // Two end-of-job markers make the expected trailer change as the file grows. It appears with the
  // first byte after the first marker, grows while the second marker is incomplete, vanishes when
  // the second marker is whole and ends the file, and appears again with the "U".
  Bytes job = SpoolBuilder()
                  .Prefix("P")
                  .JobStart()
                  .Byte('c', 1)
                  .Data('h', 6, 0)
                  .EndOfJob()
                  .Raw("T")
                  .EndOfJob()
                  .Raw("UV")
                  .bytes;
  // The bound is inclusive, so the lengths run from the empty file to the whole job, and every
  // marker is cut after its first and after its second byte.
  for (size_t length = 0; length <= job.size(); length++) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    Located got = Locate(Slice(job, 0, length));
    // Has to follow Locate, which opens the file that this reads.
    Located want = LocateByOffsets(file);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(Fields(got.sections), Fields(want.sections));
  }
}

// Files larger than the search block, with the markers planted at the first
// and last offsets examined, across the block boundaries and not at all. The
// searches read blocks; every result must be what the offset-by-offset search
// finds.
struct PlantedCase {
  std::string name;
  uint32_t size = 0;
  uint32_t job_start = kNotSet;    // where the job-start marker is planted
  uint32_t end_of_job = kNotSet;   // where the end-of-job marker is planted
  // With both planted, this one must lose to the higher marker. Alone at offset 0 it must not be
  // found at all.
  uint32_t earlier_end = kNotSet;  // another end-of-job marker, lower
};

std::vector<PlantedCase> PlantedCases() {
  // Three blocks' worth of bytes still takes more than three reads when searched to the end,
  // because each block after the first repeats two bytes of its neighbour.
  const uint32_t size = 3 * kSearchBlock;
  std::vector<PlantedCase> cases = {
      {"job-start at 0, end-of-job as the last three bytes", size, 0, size - 3},
      {"job-start at 0, end-of-job one byte before the end", size, 0, size - 4},
      {"two end-of-job markers", size, 10, 150000, 1000},
      {"no end-of-job marker", size, 100000},
      {"end-of-job at offset 0 only", size, 70000, kNotSet, 0},
      {"no marker at all", size},
  };
  // The job-start marker as the last offset of the forward search and the
  // end-of-job marker as the last of the backward one, in files that end on
  // and around block boundaries.
  for (uint32_t file_size : {kSearchBlock, kSearchBlock + 1, kSearchBlock + 2, kSearchBlock + 3,
                             2 * kSearchBlock - 1, 2 * kSearchBlock}) {
    // In a file of 65538 bytes the first forward block examines offsets up to 65533, and a second
    // one of four bytes, from 65534, reaches the marker at 65535. Backwards, the first block
    // starts at 2, so the marker at 1 is found only by a last block of exactly three bytes, 1 to
    // 3.
    cases.push_back({"job-start last, end-of-job at 1, size " + std::to_string(file_size),
                     file_size, file_size - 3, 1});
  }
  // Both markers at every position from wholly before to wholly after the
  // block boundaries around 64 KiB and 128 KiB. In a file of 192 KiB the
  // forward blocks meet at 65536 and 131070, the backward ones at 131072 and
  // 65538; each window runs from four bytes before the lower boundary to two
  // after the higher one.
  for (uint32_t shift = 0; shift < 8; shift++) {
    // At shift 3 the low marker takes up bytes 65535 to 65537, across the end of the first forward
    // block. The second block starts at 65534 and holds it whole.
    uint32_t low = kSearchBlock - 4 + shift;
    // At shift 5 the high marker takes up bytes 131071 to 131073, across the start of the first
    // backward block at 131072. The next block down ends just before 131074 and holds it whole.
    uint32_t high = 2 * kSearchBlock - 6 + shift;
    cases.push_back(
        {"job-start at " + std::to_string(low) + ", end-of-job at " + std::to_string(high), size,
         low, high});
    // The same offsets with the markers exchanged, so that each search meets both pairs of
    // boundaries. Here the end-of-job marker lies before the body, and the trailer covers the
    // job-start marker.
    cases.push_back(
        {"end-of-job at " + std::to_string(low) + ", job-start at " + std::to_string(high), size,
         high, low});
  }
  return cases;
}

TEST_F(SectionsTest, BlockSearchFindsWhatTheOffsetByOffsetSearchFinds) {
  for (const PlantedCase& c : PlantedCases()) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Filler(c.size);
    if (c.earlier_end != kNotSet) Plant(&bytes, c.earlier_end, kEndOfJobBytes);
    if (c.end_of_job != kNotSet) Plant(&bytes, c.end_of_job, kEndOfJobBytes);
    if (c.job_start != kNotSet) Plant(&bytes, c.job_start, kJobStartBytes);

    // Comes before the reference search, which works on the file that this call opens.
    Located got = Locate(bytes);
    Located want = LocateByOffsets(file);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(Fields(got.sections), Fields(want.sections));

    // And both find what was planted.
    std::vector<uint32_t> planted = {kNotSet, 0, kNotSet, 0, kNotSet};
    // The offset of the job-start marker is both the prefix length and the body start. The prefix
    // start stays unset, which relies on Filler not beginning with the prefix signature.
    if (c.job_start != kNotSet) planted[1] = planted[4] = c.job_start;
    // This computation suits only cases that plant a job-start marker or no marker at all: without
    // a job-start marker the locator returns before it looks for a trailer. A new case has to keep
    // to that.
    uint32_t end = c.end_of_job != kNotSet ? c.end_of_job : c.earlier_end;
    // An end-of-job marker at size - 3 leaves no trailer. At size - 4 the trailer is the last byte
    // alone.
    if (end != kNotSet && end >= 1 && end + 3 < c.size) {
      planted[2] = end + 3;
      planted[3] = c.size - end - 3;
    }
    EXPECT_EQ(Fields(got.sections), planted);
    EXPECT_EQ(got.result, c.job_start != kNotSet ? 1 : 0);
    EXPECT_EQ(got.status, c.job_start != kNotSet ? kUntouched : kStatusFile);
  }
}

// ---------------------------------------------------------------------------
// LocateSections: the failures of the platform calls.

TEST_F(SectionsTest, NoRecordIsStatusFfffAndTouchesNothing) {
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  // No failure is chosen here; arming is for the two counters below. They show that a null record
  // is refused before the file is read or moved, even though the file itself is good.
  g_spool_file_faults.armed = true;
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSectionsInBlocks(file, nullptr, kSearchBlock, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusNoSections);
  EXPECT_EQ(g_spool_file_faults.reads, 0);
  EXPECT_EQ(g_spool_file_faults.seeks, 0);
}

TEST_F(SectionsTest, NoFileIsStatus3WithTheRecordCleared) {
  SpoolSections sections = Scribbled();
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSectionsInBlocks(nullptr, &sections, kSearchBlock, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  // The record is cleared before the file is checked, so a caller sees unset starts here and not
  // the values it passed in.
  EXPECT_EQ(Fields(sections), (std::vector<uint32_t>{kNotSet, 0, kNotSet, 0, kNotSet}));
}

TEST_F(SectionsTest, FileThatCannotBeSizedIsStatus3) {
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_size = true;
  SpoolSections sections = Scribbled();
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSectionsInBlocks(file, &sections, kSearchBlock, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  EXPECT_EQ(Fields(sections), (std::vector<uint32_t>{kNotSet, 0, kNotSet, 0, kNotSet}));
}

TEST_F(SectionsTest, FileOfTwoGibibytesIsStatus3) {
  // This only creates an empty job.spl in the test's folder. It is closed again so that the file
  // can be resized by its path and then opened at its new size.
  ASSERT_NE(Open({}), nullptr);
  Close();
  std::error_code error_code;
  // Growing the file this way gives it zero bytes without the test having to build two gibibytes
  // in memory. The overload with an error code reports a failure instead of throwing.
  std::filesystem::resize_file(dir.File("job.spl"), 0x80000000ULL, error_code);
  ASSERT_FALSE(error_code) << error_code.message();
  uint32_t error = 0;
  file = OpenSpoolFile(dir.File("job.spl").c_str(), &error);
  ASSERT_NE(file, nullptr);
  SpoolSections sections = Scribbled();
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSectionsInBlocks(file, &sections, kSearchBlock, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
}

// The number of reads that locating FILE takes when nothing fails.
int CountReads(SpoolFile* file) {
  // Replacing the whole structure drops faults and counts left by an earlier run, so the count
  // starts at zero.
  g_spool_file_faults = SpoolFileFaults{};
  g_spool_file_faults.armed = true;
  SpoolSections sections;
  StatusCode status = kUntouched;
  // A count is of use only if the run got to its end; a run that stopped early would give too few
  // reads. The callers use the same block size, on which the count depends.
  EXPECT_EQ(LocateSectionsInBlocks(file, &sections, kSearchBlock, &g_send_state, &status), 1);
  int reads = g_spool_file_faults.reads;
  g_spool_file_faults = SpoolFileFaults{};
  return reads;
}

TEST_F(SectionsTest, FailedReadIsStatus3AndKeepsWhatWasFound) {
  const uint32_t N = kNotSet;
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  int reads = CountReads(file);
  // The file of 510 bytes takes three reads: the first three bytes, one block that holds the
  // job-start marker at 40, and one from offset 1 that holds the end-of-job marker at 500. With
  // fewer, the last case below would coincide with an earlier one.
  ASSERT_GE(reads, 3);
  struct {
    const char* name;
    int fail_read;
    // Each later failure keeps one more step: nothing, then the prefix start, then the prefix
    // length and the body start.
    std::vector<uint32_t> fields;
  } const kCases[] = {
      {"the first three bytes", 0, {N, 0, N, 0, N}},
      {"the first read of the job-start search", 1, {0, 0, N, 0, N}},
      {"the last read of the end-of-job search", reads - 1, {0, 40, N, 0, 40}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reset in every round, because fail_read counts from the reset: read 0 is the first of the
    // coming run.
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_read = c.fail_read;
    SpoolSections sections = Scribbled();
    StatusCode status = kUntouched;
    EXPECT_EQ(LocateSectionsInBlocks(file, &sections, kSearchBlock, &g_send_state, &status), 0);
    EXPECT_EQ(status, kStatusFile);
    EXPECT_EQ(Fields(sections), c.fields);
  }
}

TEST_F(SectionsTest, EveryFailedReadOfALargeFileIsStatus3) {
  // Locating takes four reads: the first three bytes, two forward blocks, as the marker at 70000
  // lies beyond the first, and one backward block from 74464 that holds the marker at 135000.
  Bytes bytes = Filler(140000);
  Plant(&bytes, 70000, kJobStartBytes);
  Plant(&bytes, 135000, kEndOfJobBytes);
  // The backward search does not get this far down when its reads succeed. A search that carried
  // on after a failed read could come upon it and report a wrong trailer.
  Plant(&bytes, 2000, kEndOfJobBytes);
  ASSERT_NE(Open(bytes), nullptr);
  int reads = CountReads(file);
  for (int fail_read = 0; fail_read < reads; fail_read++) {
    SCOPED_TRACE("read " + std::to_string(fail_read) + " of " + std::to_string(reads));
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_read = fail_read;
    SpoolSections sections;
    StatusCode status = kUntouched;
    EXPECT_EQ(LocateSectionsInBlocks(file, &sections, kSearchBlock, &g_send_state, &status), 0);
    EXPECT_EQ(status, kStatusFile);
    // Holds for each failing read because the trailer is set only after the last read has
    // succeeded.
    EXPECT_EQ(sections.trailer_start, kNotSet);
  }
}

// ---------------------------------------------------------------------------
// SeekSection.

TEST_F(SectionsTest, SeekSectionMovesToTheSectionStartPlusTheOffset) {
  Located located = Locate(PrefixBodyTrailer());
  ASSERT_EQ(located.result, 1);
  // The position is the section's start plus the offset: 40 + 3 = 43 in the body, 503 + 2 = 505 in
  // the trailer. The offset is not held to the section or the file, so 1040 is accepted in a file
  // of 510 bytes.
  struct {
    const char* name;
    uint32_t kind;
    uint32_t offset;
    uint32_t position;
  } const kCases[] = {
      {"body, offset 3", kSectionBody, 3, 43},
      {"body, offset 0", kSectionBody, 0, 40},
      {"prefix, offset 0", kSectionPrefix, 0, 0},
      {"prefix, offset 12", kSectionPrefix, 12, 12},
      {"trailer, offset 2", kSectionTrailer, 2, 505},
      {"body, past the end of the file", kSectionBody, 1000, 1040},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SeekSection(file, c.offset, c.kind, &located.sections), c.position);
    // Asks the file itself, since a correct return value alone would not show that it moved.
    EXPECT_EQ(Position(), c.position);
  }
}

TEST_F(SectionsTest, SeekSectionFailsWithoutMoving) {
  Located located = Locate(PrefixBodyTrailer(503));  // no trailer
  ASSERT_EQ(located.result, 1);
  // From here on the open file is the one with a trailer. The earlier record serves only for its
  // unset trailer start, which is refused before the file is moved.
  Located with_trailer = Locate(PrefixBodyTrailer());
  ASSERT_EQ(with_trailer.result, 1);
  // Kinds are compared as whole values, not as bits, so 3, 5 and 6 select no section although they
  // combine valid ones. In the last case 503 + 0xFFFFFFF0 is 0x1000001E7; cut to 32 bits it would
  // be 487, a place inside the file, so the sum has to be made in 64 bits.
  struct {
    const char* name;
    uint32_t kind;
    uint32_t offset;
    const SpoolSections* sections;
    // The index of the seek that fails, counted from the reset in the loop; -1 lets them all
    // through.
    int fail_seek;
  } const kCases[] = {
      {"no record", kSectionBody, 0, nullptr, -1},
      {"kind 3", 3, 0, &with_trailer.sections, -1},
      {"kind 0", 0, 0, &with_trailer.sections, -1},
      {"kind 8", 8, 0, &with_trailer.sections, -1},
      {"kind 5", 5, 0, &with_trailer.sections, -1},
      {"kind 6", 6, 0, &with_trailer.sections, -1},
      {"kind all ones", 0xFFFFFFFF, 0, &with_trailer.sections, -1},
      {"trailer when there is none", kSectionTrailer, 0, &located.sections, -1},
      {"the move fails", kSectionBody, 3, &with_trailer.sections, 0},
      {"past the last reachable position", kSectionBody, 0x7FFFFFF0, &with_trailer.sections, -1},
      {"an offset that would wrap 32 bits", kSectionTrailer, 0xFFFFFFF0, &with_trailer.sections,
       -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Done before the faults are armed, so that this move is not the one that fails. No case would
    // end at 17, so a file that moved cannot pass for one that stayed.
    ASSERT_EQ(SeekSpoolFile(file, 17, SeekOrigin::kBegin), 17u);
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_seek = c.fail_seek;
    EXPECT_EQ(SeekSection(file, c.offset, c.kind, c.sections), kInvalidPosition);
    // Clears the faults before the position is asked for, so that the check does not run under
    // them.
    g_spool_file_faults = SpoolFileFaults{};
    EXPECT_EQ(Position(), 17u);
  }
}

}  // namespace
