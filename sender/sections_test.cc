/*
 * Checks how LocateSections splits a spool file into prefix, body and trailer, how SeekSection
 * moves within those parts, and how CopySection and CopyFileRange send bytes on. The block-wise
 * search is held against LocateByOffsets, a slow search that reads three bytes at each offset, and
 * against offsets worked out by hand. The fixture keeps one open file and a recording printer, so
 * Locate must run before a reference search or a copy that uses its file. Faults are armed by call
 * number, and a forked child stands in for a process that has run out of memory.
 */
#include "sender/sections.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/recording_printer.h"
#include "platform/spool_file.h"
#include "sender/block_buffer.h"
#include "stream/command_record.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. The feature test
// sits in an #if of its own because a compiler without __has_feature could not parse it on the
// same line as the defined check.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A status that no operation sets: a slot still holding it was not written.
constexpr StatusCode kUntouched = 0x5A5A;
// The size of the blocks in which the marker searches read the file.
constexpr uint32_t kSearchBlock = 65536;

// Both markers start with 0x1B and hold it nowhere else, so two markers can never share bytes, and
// one offset can match at most one of them.
const Bytes kJobStart = {0x1B, 0x27, 0x31};
const Bytes kEndOfJob = {0x1B, 0x00, 0x00};

// The five located fields in a form that compares and prints as one value:
// prefix start, prefix length, trailer start, trailer length, body start.
std::vector<uint32_t> Fields(const SpoolSections& sections) {
  // The size field is left out because LocateSections does not set it; the layout test checks that
  // separately.
  return {sections.prefix_start, sections.prefix_length, sections.trailer_start,
          sections.trailer_length, sections.body_start};
}

// A record whose every field holds a value that LocateSections never sets.
SpoolSections Scribbled() {
  SpoolSections sections;
  sections.size = 0x11111111;
  sections.prefix_start = 0x22222222;
  sections.prefix_length = 0x33333333;
  sections.trailer_start = 0x44444444;
  sections.trailer_length = 0x55555555;
  sections.body_start = 0x66666666;
  return sections;
}

// Bytes that hold neither marker nor, at offset 0, the prefix signature, but
// many near misses of all three: an escape followed by one right byte, and
// marker bytes without their escape.
Bytes Filler(uint32_t size) {
  static const uint8_t kPattern[] = {'x',  0x1B, 0x27, 0x30, 0x1B, 0x00, 0x01, 0x1B,
                                     0x1B, 0x00, 0x27, 0x31, 0x1B, 0x25, 0x00, 0x00};
  // The 16-byte pattern repeats without forming a marker across the seam: it ends in two zeros
  // with no escape before them and starts again with 'x'. Its 0x1B 0x25 pair falls on offsets 12,
  // 28 and so on, never on 0.
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; i++) bytes[i] = kPattern[i % sizeof(kPattern)];
  return bytes;
}

// Overwrites bytes in place, so the size stays as it was; offset plus the marker's length must not
// exceed it, as nothing here checks the range. Planting creates no second marker with the bytes
// before it, because 0x1B is never the second or third byte of a marker.
void Plant(Bytes* bytes, uint32_t offset, const Bytes& marker) {
  for (size_t i = 0; i < marker.size(); i++) (*bytes)[offset + i] = marker[i];
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  // The range is half open and needs from <= to <= size: 503 to 510 gives seven bytes. The casts
  // turn the unsigned offsets into the signed type that iterator arithmetic uses.
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// With these defaults a file that failed to open looks like a failed search whose status was never
// written.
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
  found.size = kSpoolSectionsSize;
  found.prefix_start = kNotSet;
  found.prefix_length = 0;
  found.trailer_start = kNotSet;
  found.trailer_length = 0;
  found.body_start = kNotSet;
  uint8_t three[3];
  // Succeeds only if the move lands on the offset and three whole bytes arrive. Near the end of
  // the file the read is short, which counts as a failure.
  auto read_at = [&](uint32_t offset) {
    uint32_t got = 0;
    return SeekSpoolFile(file, offset, SeekOrigin::kBegin) == offset &&
           ReadSpoolFile(file, three, 3, &got) == 1 && got == 3;
  };
  auto is = [&](const Bytes& marker) {
    return three[0] == marker[0] && three[1] == marker[1] && three[2] == marker[2];
  };
  // Returns a copy of what was found up to this point, so a failure keeps the fields that were
  // already set.
  auto fail = [&]() {
    out.result = 0;
    out.status = kStatusFile;
    return out;
  };

  uint32_t size = SpoolFileSize(file);
  // Reading at 0 also proves that the file has at least three bytes, which the subtraction size -
  // 3 further down relies on.
  if (size == kInvalidSize || !read_at(0)) return fail();
  if (three[0] == 0x1B && three[1] == 0x25) found.prefix_start = 0;
  // The loop has no end condition of its own. Without a marker it stops at size - 2, where two
  // bytes are left: a file of 1000 bytes fails at offset 998.
  for (uint32_t offset = 0;; offset++) {
    if (offset >= size || !read_at(offset)) return fail();
    if (is(kJobStart)) {
      // The marker's offset is both the length of the prefix and the start of the body, so the
      // body includes the marker. The length is set even if the prefix signature was missing.
      found.prefix_length = offset;
      found.body_start = offset;
      break;
    }
  }
  out.result = 1;
  // The unsigned counter stops at 1 and so never wraps below 0. In a file of exactly three bytes
  // it starts at 0 and the loop does not run at all.
  for (uint32_t position = size - 3; position >= 1; position--) {
    if (!read_at(position)) return fail();
    if (is(kEndOfJob)) {
      // A trailer exists only if bytes follow the marker. With the marker at 500, a size of 510
      // gives start 503 and length 7; a size of 503 leaves both fields cleared.
      if (position + 3 < size) {
        found.trailer_start = position + 3;
        found.trailer_length = size - position - 3;
      }
      // The search stops at the highest marker even if no bytes follow it; a lower marker is not
      // tried instead.
      break;
    }
  }
  return out;
}

// Each test gets a folder for its spool file and a recording printer with a
// document started, as the launcher leaves it.
class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    // The planted cases are laid out around the block boundaries of this size, so the search has
    // to use it for them to meet those boundaries.
    g_search_settings.block_size = kSearchBlock;
    printer = OpenRecordingPrinter(&recording);
    ASSERT_NE(printer, nullptr);
    SpoolerDocInfo info = {"job", nullptr, "RAW", nullptr};
    ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
  }
  void TearDown() override {
    Close();
    SpoolerClosePrinter(printer);
    ReleaseBlockBuffer();
    // Several tests return with faults still armed; clearing them here keeps them from failing
    // calls in the next test.
    g_spool_file_faults = SpoolFileFaults{};
  }

  SpoolFile* Open(const Bytes& bytes) {
    // The previous file is closed first, so a pointer kept from an earlier Open must not be used
    // after this call.
    Close();
    file = OpenSpoolBytes(dir, bytes);
    EXPECT_NE(file, nullptr);
    return file;
  }
  void Close() {
    if (file != nullptr) CloseSpoolFile(file);
    // Clearing the pointer makes a second Close harmless, as when a test closes the file itself
    // and TearDown does so again.
    file = nullptr;
  }
  Located Locate(const Bytes& bytes) {
    Located out;
    // The record is scribbled over first, so a field that the locator leaves unset shows up as a
    // value no test expects. The file stays open for the calls that follow.
    out.sections = Scribbled();
    if (Open(bytes) == nullptr) return out;
    out.result = LocateSections(file, &out.sections, &out.status);
    return out;
  }
  // Asking for the position is itself a seek. Tests disarm the faults first, or this call would be
  // counted and could be made to fail.
  uint32_t Position() { return SeekSpoolFile(file, 0, SeekOrigin::kCurrent); }

  TempDir dir;
  RecordingPrinter recording;
  PrinterChannel printer = nullptr;
  SpoolFile* file = nullptr;
};

// A job with a prefix, the job-start marker at 40, the end-of-job marker at
// 500 and seven trailer bytes: 510 bytes in all.
Bytes PrefixBodyTrailer(uint32_t size = 510) {
  // The size must be at least 503, since the end-of-job marker is planted at 500 to 502. At 503
  // the marker ends the file, and at 504 one trailer byte follows.
  Bytes bytes = Filler(size);
  Plant(&bytes, 0, {0x1B, 0x25});
  Plant(&bytes, 40, kJobStart);
  Plant(&bytes, 500, kEndOfJob);
  return bytes;
}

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
  Bytes two_ends = Filler(300);
  Plant(&two_ends, 10, kJobStart);
  Plant(&two_ends, 100, kEndOfJob);
  Plant(&two_ends, 200, kEndOfJob);
  Bytes body_only = SpoolBuilder().JobStart().Byte('c', 1).Word('t', 0).Data('h', 20).End().bytes;
  // The end-of-job marker is looked for in the whole file, not just in the body. In "xx", marker,
  // "yy", job-start, "zz" it lies at 2, so the trailer runs from 5 to the end at 12 and takes in
  // the body at 7. In the case of near misses the real markers are at 5 and 11, which gives a
  // trailer at 14 of four bytes.
  const LayoutCase kCases[] = {
      {"the job-start marker alone", kJobStart, {N, 0, N, 0, 0}},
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
    EXPECT_EQ(got.status, kUntouched);
    EXPECT_EQ(Fields(got.sections), c.fields);
    EXPECT_EQ(got.sections.size, 0x11111111u);  // not the locator's to set
    // The reference search must match the handwritten values too, which is what allows later tests
    // to compare against it without such values.
    EXPECT_EQ(Fields(LocateByOffsets(file).sections), c.fields);
  }
}

struct FailedLayoutCase {
  const char* name;
  Bytes bytes;
  std::vector<uint32_t> fields;
};

TEST_F(SectionsTest, FailsWithoutAJobStartMarker) {
  const uint32_t N = kNotSet;
  // A failure keeps what was learned before it. With three readable bytes the signature sets the
  // prefix start to 0, while the two-byte file fails before the signature is looked at. The
  // end-of-job marker in the prefix case sets no trailer, because that search starts only after a
  // job-start marker has been found.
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
  // Cutting after each byte leaves markers with one or two of their bytes. It also moves the
  // trailer: while the second end-of-job marker is incomplete the first one counts, and a cut
  // right behind the second leaves no trailer at all.
  for (size_t length = 0; length <= job.size(); length++) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    Located got = Locate(Slice(job, 0, length));
    // Runs on the file that Locate has just opened, so both searches see the same bytes.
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
  // Members left out of a case's braces keep kNotSet, which means that this marker is not planted.
  uint32_t size = 0;
  uint32_t job_start = kNotSet;    // where the job-start marker is planted
  uint32_t end_of_job = kNotSet;   // where the end-of-job marker is planted
  uint32_t earlier_end = kNotSet;  // another end-of-job marker, lower
};

std::vector<PlantedCase> PlantedCases() {
  const uint32_t size = 3 * kSearchBlock;
  // A marker at size - 3 leaves no trailer, and one at size - 4 leaves a single byte. The marker
  // at offset 0 must not be found, as the backward search ends at 1.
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
    // Offset file_size - 3 is the last at which three bytes can be read, and 1 is the lowest that
    // the backward search examines, so both searches run their full length.
    cases.push_back({"job-start last, end-of-job at 1, size " + std::to_string(file_size),
                     file_size, file_size - 3, 1});
  }
  // Both markers at every position from wholly before to wholly after the
  // block boundaries around 64 KiB and 128 KiB. In a file of 192 KiB the
  // forward blocks meet at 65536 and 131070, the backward ones at 131072 and
  // 65538; each window runs from four bytes before the lower boundary to two
  // after the higher one.
  for (uint32_t shift = 0; shift < 8; shift++) {
    // With shift from 0 to 7, low takes the offsets 65532 to 65539 and high takes 131066 to
    // 131073.
    uint32_t low = kSearchBlock - 4 + shift;
    uint32_t high = 2 * kSearchBlock - 6 + shift;
    cases.push_back(
        {"job-start at " + std::to_string(low) + ", end-of-job at " + std::to_string(high), size,
         low, high});
    // The same offsets with the markers swapped: the end-of-job marker now lies before the
    // job-start marker, so the trailer takes in the whole body.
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
    if (c.earlier_end != kNotSet) Plant(&bytes, c.earlier_end, kEndOfJob);
    if (c.end_of_job != kNotSet) Plant(&bytes, c.end_of_job, kEndOfJob);
    if (c.job_start != kNotSet) Plant(&bytes, c.job_start, kJobStart);

    Located got = Locate(bytes);
    Located want = LocateByOffsets(file);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(Fields(got.sections), Fields(want.sections));

    // And both find what was planted.
    std::vector<uint32_t> planted = {kNotSet, 0, kNotSet, 0, kNotSet};
    if (c.job_start != kNotSet) planted[1] = planted[4] = c.job_start;
    // Where two end-of-job markers are planted the higher one counts, and earlier_end is by
    // definition the lower.
    uint32_t end = c.end_of_job != kNotSet ? c.end_of_job : c.earlier_end;
    // The trailer is worked out without asking for a job-start marker. That holds because the one
    // case without a job-start marker plants no end-of-job marker either; a new case with just an
    // end-of-job marker would need a rule of its own, as the locator then sets no trailer.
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
  // Armed with no fault chosen, just to count: a missing record has to be noticed before the file
  // is touched.
  g_spool_file_faults.armed = true;
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSections(file, nullptr, &status), 0);
  EXPECT_EQ(status, kStatusNoSections);
  EXPECT_EQ(g_spool_file_faults.reads, 0);
  EXPECT_EQ(g_spool_file_faults.seeks, 0);
}

TEST_F(SectionsTest, NoFileIsStatus3WithTheRecordCleared) {
  SpoolSections sections = Scribbled();
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSections(nullptr, &sections, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  // The record is cleared before the file is looked at, so even a call without a file leaves no
  // scribbled value in these fields.
  EXPECT_EQ(Fields(sections), (std::vector<uint32_t>{kNotSet, 0, kNotSet, 0, kNotSet}));
}

TEST_F(SectionsTest, FileThatCannotBeSizedIsStatus3) {
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_size = true;
  SpoolSections sections = Scribbled();
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSections(file, &sections, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  EXPECT_EQ(Fields(sections), (std::vector<uint32_t>{kNotSet, 0, kNotSet, 0, kNotSet}));
}

TEST_F(SectionsTest, FileOfTwoGibibytesIsStatus3) {
  // Opening and closing an empty file creates job.spl in the folder, which the next step then
  // stretches.
  ASSERT_NE(Open({}), nullptr);
  Close();
  // Growing a file with truncate adds a hole that reads as zeros, so on a file system with sparse
  // files the two gibibytes take up almost no space.
  ASSERT_EQ(truncate(dir.File("job.spl").c_str(), 0x80000000LL), 0);
  uint32_t error = 0;
  // Opened directly, since the fixture's Open would write the file anew. Storing it in file leaves
  // the closing to TearDown.
  file = OpenSpoolFile(dir.File("job.spl").c_str(), &error);
  ASSERT_NE(file, nullptr);
  SpoolSections sections = Scribbled();
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSections(file, &sections, &status), 0);
  EXPECT_EQ(status, kStatusFile);
}

// The number of reads that locating FILE takes when nothing fails.
int CountReads(SpoolFile* file) {
  // The counter starts from zero and the faults are disarmed again before returning. The file must
  // be one that can be located, or the check on the result fails.
  g_spool_file_faults = SpoolFileFaults{};
  g_spool_file_faults.armed = true;
  SpoolSections sections;
  StatusCode status = kUntouched;
  EXPECT_EQ(LocateSections(file, &sections, &status), 1);
  int reads = g_spool_file_faults.reads;
  g_spool_file_faults = SpoolFileFaults{};
  return reads;
}

TEST_F(SectionsTest, FailedReadIsStatus3AndKeepsWhatWasFound) {
  const uint32_t N = kNotSet;
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  int reads = CountReads(file);
  ASSERT_GE(reads, 3);
  // The fields show how far the search came: nothing after the first read, the prefix start once
  // the signature was seen, and prefix length and body start once the job-start marker was found.
  // The last read is addressed by count, so the test does not depend on how many blocks the
  // searches use.
  struct {
    const char* name;
    int fail_read;
    std::vector<uint32_t> fields;
  } const kCases[] = {
      {"the first three bytes", 0, {N, 0, N, 0, N}},
      {"the first read of the job-start search", 1, {0, 0, N, 0, N}},
      {"the last read of the end-of-job search", reads - 1, {0, 40, N, 0, 40}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_read = c.fail_read;
    SpoolSections sections = Scribbled();
    StatusCode status = kUntouched;
    EXPECT_EQ(LocateSections(file, &sections, &status), 0);
    EXPECT_EQ(status, kStatusFile);
    EXPECT_EQ(Fields(sections), c.fields);
  }
}

TEST_F(SectionsTest, EveryFailedReadOfALargeFileIsStatus3) {
  Bytes bytes = Filler(140000);
  Plant(&bytes, 70000, kJobStart);
  Plant(&bytes, 135000, kEndOfJob);
  // This lower marker is there to be found by mistake. A search that went on after failing to read
  // the block around 135000 would come upon it and set the trailer start to 2003.
  Plant(&bytes, 2000, kEndOfJob);
  ASSERT_NE(Open(bytes), nullptr);
  int reads = CountReads(file);
  for (int fail_read = 0; fail_read < reads; fail_read++) {
    SCOPED_TRACE("read " + std::to_string(fail_read) + " of " + std::to_string(reads));
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_read = fail_read;
    SpoolSections sections;
    StatusCode status = kUntouched;
    EXPECT_EQ(LocateSections(file, &sections, &status), 0);
    EXPECT_EQ(status, kStatusFile);
    EXPECT_EQ(sections.trailer_start, kNotSet);
  }
}

// ---------------------------------------------------------------------------
// SeekSection.

TEST_F(SectionsTest, SeekSectionMovesToTheSectionStartPlusTheOffset) {
  Located located = Locate(PrefixBodyTrailer());
  ASSERT_EQ(located.result, 1);
  // The expected position is the section's start plus the offset: 40 + 3 = 43 in the body and 503
  // + 2 = 505 in the trailer. The sum is not held to the section or the file, so 40 + 1000 = 1040
  // is accepted in a file of 510 bytes.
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
    EXPECT_EQ(Position(), c.position);
  }
}

TEST_F(SectionsTest, SeekSectionFailsWithoutMoving) {
  Located located = Locate(PrefixBodyTrailer(503));  // no trailer
  ASSERT_EQ(located.result, 1);
  // The last Locate decides which file is open, so the moves below run on the 510-byte file, also
  // for the record that has no trailer.
  Located with_trailer = Locate(PrefixBodyTrailer());
  ASSERT_EQ(with_trailer.result, 1);
  // Two rows test the sum. 0x7FFFFFF0 + 40 is 0x80000018, just beyond the signed 32-bit range.
  // 0xFFFFFFF0 + 503 would wrap to 487, an ordinary offset within the file, so the overflow has to
  // be caught before the move.
  struct {
    const char* name;
    uint32_t kind;
    uint32_t offset;
    const SpoolSections* sections;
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
    // Offset 17 is a value that no row would move to, so finding it again proves that the failed
    // call left the position alone.
    ASSERT_EQ(SeekSpoolFile(file, 17, SeekOrigin::kBegin), 17u);
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_seek = c.fail_seek;
    EXPECT_EQ(SeekSection(file, c.offset, c.kind, c.sections), kInvalidPosition);
    g_spool_file_faults = SpoolFileFaults{};
    EXPECT_EQ(Position(), 17u);
  }
}

// ---------------------------------------------------------------------------
// CopySection.

TEST_F(SectionsTest, CopySectionSendsThePrefixAndTheTrailerWhole) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  ASSERT_EQ(located.result, 1);
  StatusCode status = kUntouched;
  EXPECT_EQ(CopySection(file, printer, kSectionPrefix, &located.sections, &status), 1);
  EXPECT_EQ(CopySection(file, printer, kSectionTrailer, &located.sections, &status), 1);
  EXPECT_EQ(status, kUntouched);
  ASSERT_EQ(recording.writes.size(), 2u);
  // Each section arrives as one write: the 40 bytes before the job-start marker, then the seven
  // bytes behind the end-of-job marker.
  EXPECT_EQ(recording.writes[0], Slice(bytes, 0, 40));
  EXPECT_EQ(recording.writes[1], Slice(bytes, 503, 510));
}

TEST_F(SectionsTest, CopySectionSendsNothingForAnEmptySectionOrAnotherKind) {
  struct {
    const char* name;
    Bytes bytes;
    uint32_t kind;
  } const kCases[] = {
      {"prefix of a file that starts with the job-start marker", kJobStart, kSectionPrefix},
      {"trailer of a file that starts with the job-start marker", kJobStart, kSectionTrailer},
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
    ASSERT_EQ(SeekSpoolFile(file, 1, SeekOrigin::kBegin), 1u);
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    StatusCode status = kUntouched;
    // An empty section and a kind that is not copied here both count as success, so callers cannot
    // tell from the result whether bytes were sent.
    EXPECT_EQ(CopySection(file, printer, c.kind, &located.sections, &status), 1);
    EXPECT_EQ(status, kUntouched);
    // The faults were armed after the move to offset 1, so the counts cover CopySection alone and
    // show that it decides from the record without using the file.
    EXPECT_EQ(g_spool_file_faults.reads, 0);
    EXPECT_EQ(g_spool_file_faults.seeks, 0);
    g_spool_file_faults = SpoolFileFaults{};
    EXPECT_EQ(Position(), 1u);
    EXPECT_EQ(recording.write_calls, 0);
  }
}

TEST_F(SectionsTest, CopySectionFailures) {
  Located located = Locate(PrefixBodyTrailer());
  ASSERT_EQ(located.result, 1);
  SpoolSections past_the_end = located.sections;
  // The trailer would end at 500 + 20 = 520, ten bytes beyond the file's end, so its read is short
  // and its bytes must not be sent in part.
  past_the_end.trailer_start = 500;
  past_the_end.trailer_length = 20;
  Located unsigned_prefix = Locate(SpoolBuilder().Raw("abcdefg").JobStart().bytes);
  ASSERT_EQ(unsigned_prefix.result, 1);
  ASSERT_EQ(Fields(unsigned_prefix.sections), (std::vector<uint32_t>{kNotSet, 7, kNotSet, 0, 7}));
  // The Locate call above left the file of ten bytes open, but the offsets in located and
  // past_the_end are meant for the 510-byte file.
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);

  struct {
    const char* name;
    uint32_t kind;
    const SpoolSections* sections;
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
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_seek = c.fail_seek;
    g_spool_file_faults.fail_read = c.fail_read;
    recording.writes.clear();
    recording.write_calls = 0;
    // The printer compares this number with its count of write calls, so the count has to go back
    // to 0 for each case.
    recording.fail_write = c.fail_write;
    StatusCode status = kUntouched;
    EXPECT_EQ(CopySection(file, printer, c.kind, c.sections, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(recording.writes.empty());
    // Nothing is written once the file has failed.
    EXPECT_EQ(recording.write_calls, c.status == kStatusFile ? 0 : 1);
  }
}

// Runs BODY in a child process whose address space cannot grow and whose
// heap has no free piece of a block's size left. Returns the child's exit
// code (BODY's result), or -1 when it did not exit.
template <typename Body>
int RunWithoutMemory(Body body) {
  // The first number in statm is the size of the address space in pages. It is taken before the
  // fork, and the child starts out with the same layout.
  long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  bool measured = fscanf(statm, "%ld", &pages) == 1;
  fclose(statm);
  if (!measured) return -1;
  rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  // The limit and the used-up heap belong to the child and vanish with it, so the parent goes on
  // with its memory untouched. Check failures inside the child would not reach the parent's test
  // either, which is why BODY reports through its return value.
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct rlimit address_space = {limit, RLIM_INFINITY};
    // Exit code 100 marks a limit that could not be set, so BODY should use other values, as the
    // tests here do with 0 and 101.
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(100);
    // The limit stops new mappings, but the heap may still hold free pieces. Taking them until
    // malloc fails, and never freeing them, ensures that the next request of this size fails too;
    // smaller requests may still succeed.
    while (malloc(kBlockSize) != nullptr) {
    }
    // _exit skips the exit handlers and does not flush the output buffers copied from the parent,
    // which would otherwise be printed twice. Just the low eight bits of the result reach the
    // parent.
    _exit(body());
  }
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}

TEST_F(SectionsTest, CopySectionWithoutMemoryIsStatus8) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs its address space";
  ASSERT_NE(Open(PrefixBodyTrailer()), nullptr);
  // The prefix is said to be 16 MiB long, far more than the file holds. The expected memory status
  // instead of the file status means that the buffer is requested before the read could come up
  // short.
  SpoolSections large = {kSpoolSectionsSize, 0, 0x01000000, kNotSet, 0, 0x01000000};
  EXPECT_EQ(RunWithoutMemory([&] {
              StatusCode status = kUntouched;
              int result = CopySection(file, printer, kSectionPrefix, &large, &status);
              return result == 0 && status == kStatusMemory && recording.write_calls == 0 ? 0 : 101;
            }),
            0);
}

// ---------------------------------------------------------------------------
// CopyFileRange.

struct RangeCase {
  uint32_t count;
  std::vector<size_t> writes;
};

TEST_F(SectionsTest, CopyFileRangeSendsFullBlocksThenTheRest) {
  // Full blocks are 524288 bytes. Zero bytes still cause one empty write, but an exact multiple
  // causes none: 1048576 ends after its second block, and 1048577 sends one more byte.
  const RangeCase kCases[] = {
      {0, {0}},
      {1, {1}},
      {524287, {524287}},
      {524288, {524288}},
      {524289, {524288, 1}},
      {1048576, {524288, 524288}},
      {1048577, {524288, 524288, 1}},
  };
  Bytes bytes = SpoolBuilder().Data('h', 1100000).bytes;
  ASSERT_NE(Open(bytes), nullptr);
  for (bool strict : {false, true}) {
    for (const RangeCase& c : kCases) {
      SCOPED_TRACE((strict ? "strict, " : "not strict, ") + std::to_string(c.count) + " bytes");
      recording.writes.clear();
      ASSERT_EQ(SeekSpoolFile(file, 100, SeekOrigin::kBegin), 100u);
      EXPECT_TRUE(CopyFileRange(file, &printer, c.count, strict));
      EXPECT_EQ(WriteSizes(recording), c.writes);
      EXPECT_EQ(Joined(recording), Slice(bytes, 100, 100 + c.count));
      EXPECT_EQ(g_block_buffer.block, nullptr);
      // The copy moves the position by exactly the count, so a caller can read on from there.
      EXPECT_EQ(Position(), 100 + c.count);
    }
  }
}

TEST_F(SectionsTest, StrictCopyLeavesTheFailedBlockInTheSlot) {
  Bytes bytes = SpoolBuilder().Data('h', 3 * kBlockSize).bytes;
  ASSERT_NE(Open(bytes), nullptr);
  // With calls numbered from 0, block one is stored, block two is refused and block three is not
  // attempted.
  recording.fail_write = 1;  // the second full block
  EXPECT_FALSE(CopyFileRange(file, &printer, 3 * kBlockSize, true));
  ASSERT_EQ(WriteSizes(recording), (std::vector<size_t>{kBlockSize}));
  EXPECT_EQ(recording.writes[0], Slice(bytes, 0, kBlockSize));
  EXPECT_EQ(recording.write_calls, 2);
  EXPECT_NE(g_block_buffer.block, nullptr);
  ReleaseBlockBuffer();  // as closing the job does
  EXPECT_EQ(g_block_buffer.block, nullptr);
}

TEST_F(SectionsTest, StrictCopyReleasesABufferLeftBehind) {
  Bytes bytes = SpoolBuilder().Data('h', 2 * kBlockSize).bytes;
  ASSERT_NE(Open(bytes), nullptr);
  recording.fail_write = 0;
  EXPECT_FALSE(CopyFileRange(file, &printer, 2 * kBlockSize, true));
  ASSERT_NE(g_block_buffer.block, nullptr);
  // The next strict copy takes the slot; the sanitizer sees any buffer lost.
  ASSERT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kBegin), 0u);
  // The printer still has fail_write at 0, but its call 0 has passed. This copy makes calls 1 and
  // 2, a full block and a single byte, so it succeeds and leaves the slot empty.
  EXPECT_TRUE(CopyFileRange(file, &printer, kBlockSize + 1, true));
  EXPECT_EQ(g_block_buffer.block, nullptr);
}

TEST_F(SectionsTest, CopyFileRangeWithoutABufferFails) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs its address space";
  ASSERT_NE(Open(SpoolBuilder().Data('h', 2 * kBlockSize).bytes), nullptr);
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "not strict");
    EXPECT_EQ(RunWithoutMemory([&] {
                bool sent = CopyFileRange(file, &printer, kBlockSize + 1, strict);
                // A non-empty slot would mean that a buffer was obtained after all, so it is part
                // of the condition along with the failed result and the absence of writes.
                return !sent && recording.write_calls == 0 && g_block_buffer.block == nullptr ? 0
                                                                                              : 101;
              }),
              0);
  }
}

struct RangeFailureCase {
  const char* name;
  uint32_t file_size;
  uint32_t count;
  int fail_read;
  int fail_write;
  std::vector<size_t> writes;  // what reached the printer
  bool left_in_slot;           // in strict mode
};

TEST_F(SectionsTest, CopyFileRangeFailsOnEveryFailedReadOrWrite) {
  const uint32_t B = kBlockSize;
  // The writes column lists what was sent before the failure, and short reads add nothing to it.
  // With B + 10 bytes and a count of B + 11 the full block arrives, but the ten bytes left are not
  // sent in place of eleven. A buffer stays behind when a full block fails, not when the last
  // piece does.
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
      // The payload is four bytes smaller than file_size to make room for what Data adds, which
      // matters for the rows that end at or just beyond the last byte.
      ASSERT_NE(Open(SpoolBuilder().Data('h', c.file_size - 4).bytes), nullptr);
      recording.writes.clear();
      recording.write_calls = 0;
      recording.fail_write = c.fail_write;
      g_spool_file_faults = SpoolFileFaults{};
      g_spool_file_faults.armed = true;
      g_spool_file_faults.fail_read = c.fail_read;
      EXPECT_FALSE(CopyFileRange(file, &printer, c.count, strict));
      EXPECT_EQ(WriteSizes(recording), c.writes);
      // A copy that is not strict must leave the slot empty, whichever step failed.
      EXPECT_EQ(g_block_buffer.block != nullptr, strict && c.left_in_slot);
      ReleaseBlockBuffer();
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// A printer that writes to a file takes sections and ranges straight from
// the spool file: the same bytes, and the same failures.

struct DirectCopyTest : SectionsTest {
  // Opens a file printer on OUT, or one whose document goes to OUTPUT.
  PrinterChannel OpenFilePrinter(const std::string& output = "") {
    PrinterChannel opened = nullptr;
    // EXPECT is used since a failed ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(SpoolerOpenPrinter(("file:" + dir.File("out.prn")).c_str(), &opened), 1);
    SpoolerDocInfo info = {"job", output.c_str(), "RAW", nullptr};
    EXPECT_EQ(SpoolerStartDocument(opened, 1, &info), 1);
    return opened;
  }
  // Ends the document and gives what reached the printer's file.
  Bytes Output(PrinterChannel file_printer) {
    // Reading comes after the end of the document and the close, and the channel is spent once
    // this returns.
    SpoolerEndDocument(file_printer);
    SpoolerClosePrinter(file_printer);
    return ReadFileBytes(dir.File("out.prn"));
  }
};

TEST_F(DirectCopyTest, RangesArriveWhole) {
  for (uint32_t size : {0u, 1u, 524288u, 524289u, 1048577u}) {
    SCOPED_TRACE(size);
    // Ten bytes precede the range, so a copy that began at offset 0 and not at the current
    // position would give other bytes.
    Bytes bytes = Filler(size + 10);
    Open(bytes);
    PrinterChannel file_printer = OpenFilePrinter();
    ASSERT_EQ(SeekSpoolFile(file, 10, SeekOrigin::kBegin), 10u);
    EXPECT_TRUE(CopyFileRange(file, &file_printer, size, true));
    EXPECT_EQ(Position(), size + 10);
    EXPECT_EQ(g_block_buffer.block, nullptr);
    EXPECT_EQ(Output(file_printer), Slice(bytes, 10, size + 10));
  }
}

TEST_F(DirectCopyTest, SectionsArriveWhole) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  PrinterChannel file_printer = OpenFilePrinter();
  StatusCode status = kUntouched;
  EXPECT_EQ(CopySection(file, file_printer, kSectionPrefix, &located.sections, &status), 1);
  EXPECT_EQ(CopySection(file, file_printer, kSectionTrailer, &located.sections, &status), 1);
  EXPECT_EQ(status, kUntouched);
  Bytes expected = Slice(bytes, 0, 40);
  Bytes trailer = Slice(bytes, 503, 510);
  // Both sections go into one document, so the file holds the 40 prefix bytes followed directly by
  // the seven trailer bytes, without the body between them.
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
  // The file has ten bytes left after 500, and a count above one block makes the first full block
  // come up short.
  EXPECT_FALSE(CopyFileRange(file, &file_printer, 600000, false));
  SpoolSections beyond = located.sections;
  // The length of 7 is kept, so the section is not empty. Moving to 600 succeeds although the file
  // ends at 510, and it is the read there that fails.
  beyond.trailer_start = 600;
  StatusCode status = kUntouched;
  EXPECT_EQ(CopySection(file, file_printer, kSectionTrailer, &beyond, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  Output(file_printer);

  // Every write to a full device fails.
  PrinterChannel full = OpenFilePrinter("/dev/full");
  ASSERT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kBegin), 0u);
  EXPECT_FALSE(CopyFileRange(file, &full, 100, true));
  EXPECT_EQ(CopySection(file, full, kSectionPrefix, &located.sections, &status), 0);
  // Status came in with the file status of the earlier failure, so the document status must have
  // been written by this call.
  EXPECT_EQ(status, kStatusDocument);
  SpoolerClosePrinter(full);
}

TEST_F(DirectCopyTest, InjectedReadFailureStillCounts) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  PrinterChannel file_printer = OpenFilePrinter();
  g_spool_file_faults.armed = true;
  // A copy that hands the bytes to the kernel must still take notice of an injected read fault,
  // and must do so before bytes reach the output.
  g_spool_file_faults.fail_read = 0;
  StatusCode status = kUntouched;
  EXPECT_EQ(CopySection(file, file_printer, kSectionPrefix, &located.sections, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  EXPECT_EQ(Output(file_printer), Bytes{});
}

// The kernel copy's error does not say which side failed; a read of the
// spool file where the copy stopped does. A spool file that cannot be read
// is a failed read (status 3 for a prefix or trailer), a readable one means
// the output refused the bytes (status 11); either is reported with the
// path of the file that failed. Page data fails alike, as status 10.
TEST_F(DirectCopyTest, AnErrorInsideTheKernelCopyIsTakenForTheSideThatFailed) {
  Bytes bytes = PrefixBodyTrailer();
  Located located = Locate(bytes);
  struct {
    const char* name;
    bool unreadable;
    StatusCode status;
    std::string reported;
  } const kCases[] = {
      {"the spool file cannot be read", true, kStatusFile, dir.File("job.spl")},
      {"the output refuses the bytes", false, kStatusDocument, dir.File("out.prn")},
  };
  for (const auto& c : kCases) {
    for (uint32_t kind : {kSectionPrefix, kSectionTrailer}) {
      SCOPED_TRACE(std::string(c.name) + (kind == kSectionPrefix ? ", prefix" : ", trailer"));
      PrinterChannel file_printer = OpenFilePrinter();
      g_kernel_copy_faults.fail_copy = true;
      // Chooses the side to blame: it decides whether the spool file can still be read after the
      // copy has failed.
      g_kernel_copy_faults.unreadable = c.unreadable;
      StatusCode status = kUntouched;
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(CopySection(file, file_printer, kind, &located.sections, &status), 0);
      std::string reported = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, c.status);
      // Status and message are checked separately, so a correct status with the path of the other
      // file would still fail the test.
      EXPECT_NE(reported.find(": " + c.reported + ": Input/output error\n"), std::string::npos)
          << reported;

      // Sets a known start for the range copy, independent of where the failed section copy left
      // the file.
      ASSERT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kBegin), 0u);
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(CopyFileRange(file, &file_printer, 100, true));
      ::testing::internal::GetCapturedStderr();
      // Lifted before Output ends the document and closes the printer, so those steps run without
      // the injected error.
      g_kernel_copy_faults = KernelCopyFaults{};
      EXPECT_EQ(Output(file_printer), Bytes{});
    }
  }
}

// Moving past what the kernel copied is no seek of the caller's: a seek
// that a test makes fail is not taken by it, and the blocks stay in order.
TEST_F(DirectCopyTest, CopyMovesThePositionWithoutASeek) {
  Bytes bytes = Filler(2 * kBlockSize + 7);
  Open(bytes);
  PrinterChannel file_printer = OpenFilePrinter();
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_seek = 0;
  // Two full blocks and a rest of seven bytes need several steps, and a counted seek in one of
  // them would be the one set to fail.
  EXPECT_TRUE(CopyFileRange(file, &file_printer, 2 * kBlockSize + 7, true));
  EXPECT_EQ(g_spool_file_faults.seeks, 0);
  EXPECT_EQ(Output(file_printer), bytes);
}
