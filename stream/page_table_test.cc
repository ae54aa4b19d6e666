// SPDX-License-Identifier: Apache-2.0
#include "stream/page_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stream/command_record.h"
#include "stream/job_settings.h"
#include "stream/record_reader.h"
#include "testing/test_support.h"

namespace {

// Each test presets the status to this value, so finding it afterwards shows that neither the
// header parse nor the scan stored a status. It has to differ from the codes a failure can give, 3
// and 6 among them.
constexpr StatusCode kUntouched = 0x5EED;
// A body start that the test takes from LocateSections.
constexpr uint32_t kLocate = 0xFFFFFFFE;

// The first page's settings in the fixtures: none of them is a fallback value.
constexpr PageSettingValues kFirst = {3, 0x1234, 0x5678, 5, 6, 7, 9};

// Faults armed after the job header has been parsed; -1 arms none.
struct Faults {
  // Counted from 0 at the moment of arming: 0 fails the scan's first read, 1 lets one block
  // through and fails the second.
  int fail_read = -1;
  int fail_seek = -1;
};

// Both results start at -1, which the calls do not give in these tests. A result still at -1
// therefore means that the scan was not reached, because the file did not open or the header did
// not parse.
struct ScanOutcome {
  int parsed = -1;
  int result = -1;
  StatusCode status = kUntouched;
  int reads = 0;  // file reads made by the scan
  int seeks = 0;  // file positionings made by the scan
};

// Parses the job header of the open FILE, arms FAULTS and scans its pages.
ScanOutcome ParseAndScanFile(SpoolFile* file, const SpoolSections& sections, Faults faults) {
  ScanOutcome outcome;
  outcome.parsed = ParseJobSettings(file, &sections, &g_send_state, &outcome.status);
  // The scan builds on the settings that the parse leaves in the global send state, u for two-up
  // among them, so a failed parse ends the run here with result -1 and no reads counted.
  if (outcome.parsed != 1) return outcome;
  // Arming comes after the parse and the counters restart at 0, so the header's own file reads
  // neither use up the fault index nor show in the counts that the tests compare.
  g_spool_file_faults.armed = true;
  g_spool_file_faults.reads = 0;
  g_spool_file_faults.seeks = 0;
  g_spool_file_faults.fail_read = faults.fail_read;
  g_spool_file_faults.fail_seek = faults.fail_seek;
  outcome.result = ScanPages(file, &sections, &g_send_state, &outcome.status);
  outcome.reads = g_spool_file_faults.reads;
  outcome.seeks = g_spool_file_faults.seeks;
  // The counters are copied out before this reset. Without the reset an armed fault would carry
  // over into the next file that the same test opens, such as the repeat run that has to succeed.
  g_spool_file_faults = SpoolFileFaults{};
  return outcome;
}

// Writes BYTES, finds the sections (or puts the body at BODY_START), then
// parses the header and scans the pages as the send entry does.
ScanOutcome ParseAndScan(const TempDir& dir, const Bytes& bytes, uint32_t body_start = kLocate,
                         Faults faults = {}) {
  SpoolFile* file = OpenSpoolBytes(dir, bytes);
  EXPECT_NE(file, nullptr);
  // The ASSERT macros need a void function, so this helper reports the failure with EXPECT and
  // returns by itself. The caller then sees result -1 and fails its own check.
  if (file == nullptr) return ScanOutcome{};
  SpoolSections sections = BodyAt(body_start);
  // With kLocate the value given to BodyAt is just a placeholder that LocateSections replaces. A
  // caller with a real body start skips the search and its check, which matters for files too
  // damaged for the search to succeed.
  if (body_start == kLocate) {
    StatusCode located = kUntouched;
    EXPECT_EQ(LocateSections(file, &sections, &g_send_state, &located), 1);
  }
  ScanOutcome outcome = ParseAndScanFile(file, sections, faults);
  // Closing the file before the checks is fine: the tests read the page table from g_send_state,
  // which outlives the file.
  CloseSpoolFile(file);
  return outcome;
}

// A job up to the first page's data: prefix, job-start marker, header
// records and the first page's seven settings.
SpoolBuilder JobUpToFirstPage(uint8_t u = 0, const PageSettingValues& first = kFirst) {
  SpoolBuilder job;
  // The prefix puts the job-start marker away from the start of the file, so a scan that confused
  // file offsets with body offsets would miss the expected ranges. With u = 1 the scan also folds
  // the pages two per sheet.
  job.Prefix("PJL").JobStart().Byte('c', 1).Word('t', 0).Word('s', 1).Byte('o', 2).Byte('u', u);
  job.PageSettings(first);
  return job;
}

// The values go by position, with M before m, the reverse of their order in PageRecord. Swapping
// the two here would make ExpectSettings compare the wrong fields.
PageSettingValues SettingsOf(const PageRecord& page) {
  return {page.j, page.a, page.b, page.k, page.l, page.M, page.m};
}

// The g value is left out because it follows another rule: a page without a g record gets 0
// instead of the value of the page before. Tests that care about g check it themselves.
void ExpectSettings(const PageRecord& page, const PageSettingValues& expected) {
  EXPECT_EQ(page.j, expected.j);
  EXPECT_EQ(page.a, expected.a);
  EXPECT_EQ(page.b, expected.b);
  EXPECT_EQ(page.k, expected.k);
  EXPECT_EQ(page.l, expected.l);
  EXPECT_EQ(page.M, expected.M);
  EXPECT_EQ(page.m, expected.m);
}

// A half-open range of body offsets: end is the first byte after the page's last record, so two
// pages with nothing between them share a number.
struct Range {
  uint32_t start;
  uint32_t end;
};
using Ranges = std::vector<Range>;

void ExpectRanges(const Ranges& expected) {
  // The size check comes first because the loop indexes the table by the expected size. A failed
  // ASSERT leaves this helper but not the test that called it, which goes on with its next
  // statement.
  ASSERT_EQ(g_send_state.pages.count, expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(g_send_state.pages.pages[i].data_start, expected[i].start) << "page " << i;
    EXPECT_EQ(g_send_state.pages.pages[i].data_end, expected[i].end) << "page " << i;
  }
}

struct PageTableTest : ::testing::Test {
  // The page table lives in process-wide state, so it has to be reset before each test. Tests that
  // scan several jobs in a loop call the reset again for each one.
  void SetUp() override { ResetProcessState(); }
  TempDir dir;
};

TEST_F(PageTableTest, OnePageTakesItsSettingsAndDataRange) {
  SpoolBuilder job = JobUpToFirstPage();
  uint32_t start = job.BodyOffset();
  job.Data('h', 4).End().EndOfJob().Raw("trailer");
  ScanOutcome outcome = ParseAndScan(dir, job.bytes);

  ASSERT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.status, kUntouched);
  ASSERT_EQ(g_send_state.pages.count, 1);
  const PageRecord& page = g_send_state.pages.pages[0];
  ExpectSettings(page, kFirst);
  EXPECT_EQ(page.g, 0u);
  EXPECT_EQ(page.data_start, start);
  // A record takes 3 bytes (the escape byte and a two-byte length, low byte first) plus L bytes,
  // where L counts the letter and its payload. So the h takes 3 + 5 = 8 bytes and the f takes 3 +
  // 1 = 4, which makes 12.
  EXPECT_EQ(page.data_end, start + 12);  // h with L = 5, then f with L = 1
}

// Carrying over works from page to page, not from the first page: the third page gets its a,
// 0x0F0E, from the second. The first page's g is set so that a wrongly inherited value would show
// on the second, where 0 is expected.
TEST_F(PageTableTest, LaterPagesTakeMissingSettingsFromThePageBeforeButNeverG) {
  SpoolBuilder job = JobUpToFirstPage();
  job.Long('g', 0xA1B2C3D4);
  uint32_t first = job.BodyOffset();
  job.Data('h', 10).End();
  uint32_t first_end = job.BodyOffset();
  job.Word('a', 0x0F0E);
  uint32_t second = job.BodyOffset();
  job.Data('h', 3).Data('h', 0).End({1, 2});
  uint32_t second_end = job.BodyOffset();
  job.Byte('m', 0x44).Byte('j', 0x45).Long('g', 77);
  uint32_t third = job.BodyOffset();
  job.Data('q', 5).End();
  uint32_t third_end = job.BodyOffset();
  job.EndOfJob();
  ScanOutcome outcome = ParseAndScan(dir, job.bytes);

  ASSERT_EQ(outcome.result, 1);
  // The third page ends with a q followed by a bare f. The look-ahead closes the page in front of
  // that f, so its 4 bytes are taken off the end. The h pages before it include their f.
  ExpectRanges({{first, first_end}, {second, second_end}, {third, third_end - 4}});
  ExpectSettings(g_send_state.pages.pages[0], kFirst);
  EXPECT_EQ(g_send_state.pages.pages[0].g, 0xA1B2C3D4u);

  PageSettingValues second_values = kFirst;
  second_values.a = 0x0F0E;
  ExpectSettings(g_send_state.pages.pages[1], second_values);
  EXPECT_EQ(g_send_state.pages.pages[1].g, 0u);

  PageSettingValues third_values = second_values;
  third_values.m = 0x44;
  third_values.j = 0x45;
  ExpectSettings(g_send_state.pages.pages[2], third_values);
  EXPECT_EQ(g_send_state.pages.pages[2].g, 77u);
}

// The first page's setting records without the one of LETTER.
SpoolBuilder SettingsWithout(uint8_t missing) {
  SpoolBuilder records;
  // The value type is 16 bits wide to hold a and b, which are written as two-byte payloads. The
  // other five fit in one byte and are narrowed again when written.
  const std::pair<uint8_t, uint16_t> settings[] = {
      {'j', kFirst.j}, {'a', kFirst.a}, {'b', kFirst.b}, {'k', kFirst.k},
      {'l', kFirst.l}, {'M', kFirst.M}, {'m', kFirst.m}};
  for (const auto& [letter, value] : settings) {
    if (letter == missing) continue;
    if (letter == 'a' || letter == 'b') {
      records.Word(letter, value);
    } else {
      records.Byte(letter, static_cast<uint8_t>(value));
    }
  }
  return records;
}

// Result 0 with an untouched status is an outcome of its own, different from the status 6 of a
// malformed body. Leaving out one letter at a time shows that each of the seven is required on the
// first page.
TEST_F(PageTableTest, FirstPageWithoutASettingFailsWithTheStatusUntouched) {
  for (uint8_t missing : {'j', 'a', 'b', 'k', 'l', 'M', 'm'}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(missing)));
    ResetProcessState();
    SpoolBuilder job;
    job.JobStart().Raw(SettingsWithout(missing).bytes).Data('h', 2).End().EndOfJob();
    ScanOutcome outcome = ParseAndScan(dir, job.bytes);
    EXPECT_EQ(outcome.parsed, 1);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, kUntouched);

    // The same gap on the second page is filled from the first.
    ResetProcessState();
    // Here the first page is complete and the second leaves out the same letter, so the table must
    // show the first page's value for it.
    SpoolBuilder later = JobUpToFirstPage();
    later.Data('h', 2).End().Raw(SettingsWithout(missing).bytes).Data('h', 2).End().EndOfJob();
    outcome = ParseAndScan(dir, later.bytes);
    ASSERT_EQ(outcome.result, 1);
    ExpectSettings(g_send_state.pages.pages[1], kFirst);
  }
}

// Setting records of the first page, and the values they leave.
struct SettingCase {
  const char* name;
  Bytes records;
  PageSettingValues expected;
  uint32_t g;
};

// RECORDS is taken by value, so a builder shared by several rows stays as it was while each row
// gets its own extended copy.
Bytes Concat(SpoolBuilder records, const SpoolBuilder& more) {
  records.Raw(more.bytes);
  return records.bytes;
}

TEST_F(PageTableTest, SettingRecordsWithTheirExpectedAndOtherLengths) {
  // Builds an expected set from kFirst with one change, so a row names just the field that its odd
  // record should affect.
  auto with = [](auto change) {
    PageSettingValues values = kFirst;
    change(values);
    return values;
  };
  SpoolBuilder all;
  all.PageSettings(kFirst);
  // Rows built on the full set add the odd record after a good one, which separates falling back
  // from keeping. With an unexpected length j, k, l, M and m drop to their fallback (j goes from 3
  // to 8), whereas a, b and g keep what they had. Rows built on SettingsWithout show that an odd
  // record still counts as given: the scan succeeds although no well-formed j or a was there.
  const SettingCase cases[] = {
      {"j with L=3 gives 8 and counts as given",
       Concat(SettingsWithout('j'), SpoolBuilder().Record('j', {1, 2})),
       with([](PageSettingValues& v) { v.j = 8; }), 0},
      {"j with L=1 gives 8", Concat(all, SpoolBuilder().Record('j', {})),
       with([](PageSettingValues& v) { v.j = 8; }), 0},
      {"a with L=2 on the first page gives 0",
       Concat(SettingsWithout('a'), SpoolBuilder().Byte('a', 5)),
       with([](PageSettingValues& v) { v.a = 0; }), 0},
      {"a with L=4 keeps the earlier a", Concat(all, SpoolBuilder().Record('a', {1, 2, 3})), kFirst,
       0},
      {"b with L=1 keeps the earlier b", Concat(all, SpoolBuilder().Record('b', {})), kFirst, 0},
      {"k with L=3 gives 20", Concat(all, SpoolBuilder().Word('k', 1)),
       with([](PageSettingValues& v) { v.k = 20; }), 0},
      {"l with L=1 gives 128", Concat(all, SpoolBuilder().Record('l', {})),
       with([](PageSettingValues& v) { v.l = 128; }), 0},
      {"M with L=3 gives 0", Concat(all, SpoolBuilder().Word('M', 1)),
       with([](PageSettingValues& v) { v.M = 0; }), 0},
      {"m with L=3 gives 1", Concat(all, SpoolBuilder().Word('m', 7)),
       with([](PageSettingValues& v) { v.m = 1; }), 0},
      {"g read low byte first", Concat(all, SpoolBuilder().Record('g', {4, 3, 2, 1})), kFirst,
       0x01020304},
      {"g with L=4 keeps the earlier g",
       Concat(all, SpoolBuilder().Long('g', 9).Record('g', {1, 2, 3})), kFirst, 9},
      {"the last record decides", Concat(all, SpoolBuilder().Byte('k', 1).Byte('k', 2)),
       with([](PageSettingValues& v) { v.k = 2; }), 0},
      {"job-header letters change nothing",
       Concat(all, SpoolBuilder().Byte('K', 1).Byte('L', 2).Byte('c', 3).Record('O', {4, 0})),
       kFirst, 0},
  };
  for (const SettingCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    SpoolBuilder job;
    job.JobStart().Raw(row.records).Data('h', 1).End().EndOfJob();
    ScanOutcome outcome = ParseAndScan(dir, job.bytes);
    ASSERT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.status, kUntouched);
    ASSERT_EQ(g_send_state.pages.count, 1);
    ExpectSettings(g_send_state.pages.pages[0], row.expected);
    EXPECT_EQ(g_send_state.pages.pages[0].g, row.g);
  }
}

// The pages of a job, appended after the first page's settings; BUILD gives
// back the data ranges that the scan must find.
struct PagesCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. Each appends
  // its records and notes BodyOffset before and after them, which makes the expected ranges
  // independent of the scanner. Rows that must fail return an empty list, which is not looked at.
  Ranges (*build)(SpoolBuilder& job);
  StatusCode status;  // kUntouched: the scan succeeds
};

// After a q that was itself read as a head, the next record is judged by the low byte of its
// length. A low byte of 0, 1 or 3 closes the page in front of that record; the other values tried
// here make it page data. So L = 257 (0x0101) closes the page, while L = 258 (0x0102) continues
// it. An f with low byte 3 is the exception: it ends the page and belongs to it.
TEST_F(PageTableTest, PageDataAndTheLookAheadAfterAQRecord) {
  const PagesCase cases[] = {
      {"h then f with L=3: the f's payload is part of the page",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('h', 5).End({1, 2});
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"several h records before the f",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('h', 5).Data('h', 0).Data('h', 300).End();
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then a bare f: the page ends with the q and the f is no page's",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6);
         // The end is noted before the f is written, since the closed page does not include it.
         // The main loop then meets the f between pages and passes over it.
         uint32_t end = job.BodyOffset();
         job.End().EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then the end-of-job marker that ends the file",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6);
         uint32_t end = job.BodyOffset();
         // The marker is 3 bytes long and a record head is 4, so at the end of the file the
         // look-ahead gets one byte less than a head. That short read has to be recognised as the
         // end of the job, not as a truncated record.
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then the end-of-job marker and a trailer",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('h', 1).Data('q', 6);
         uint32_t end = job.BodyOffset();
         // With a trailer the look-ahead can fill all 4 bytes of a head, the last one taken from
         // the trailer. The marker must be recognised in this form too.
         job.EndOfJob().Raw("trailer");
         return {{start, end}};
       },
       kUntouched},
      {"q then h with L=100: the page goes on",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6).Data('h', 99).Data('h', 3).End();
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then h with L=257: the h starts the next page",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6);
         uint32_t end = job.BodyOffset();
         // 256 payload bytes and the letter give L = 257, low byte 1. The h was seen by the
         // look-ahead but still has to be scanned again as the start of a page, so the second
         // range begins exactly where the first ends.
         job.Data('h', 256).End();
         uint32_t next_end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}, {end, next_end}};
       },
       kUntouched},
      {"q then a record with L=256 closes the page; the main loop passes over it",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6);
         uint32_t end = job.BodyOffset();
         // 255 payload bytes and the letter give L = 256, low byte 0. The Z belongs to no page and
         // starts none, so the count stays at 1.
         job.Data('Z', 255).EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then a record with L=258 (low byte 2) is page data",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6).Data('Z', 257).End();
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then j with L=2 is page data, up to the f",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6).Byte('j', 1).End();
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then j with L=2 then a: a setting inside the page data",
       [](SpoolBuilder& job) -> Ranges {
         // The look-ahead accepts the j as page data because its L is 2. The a after it is then
         // read as an ordinary head within the page, where a page setting is an error. An a
         // directly after the q would have L = 3 and close the page instead.
         job.Data('q', 6).Byte('j', 1).Word('a', 1).End().EndOfJob();
         return {};
       },
       kStatusFormat},
      {"q then f with L=3: the f ends the page, its payload included",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('q', 6).End({0xAA, 0xBB});
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then f with L=0x0103: the f ends the page with all 258 payload bytes",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         // L = 0x0103 is 259: the letter and 258 payload bytes. The low byte decides that the page
         // ends, but the full length must be used to find where; going by 3 alone would end the
         // page 256 bytes too early.
         job.Data('q', 6).RecordWithLength('f', 0x0103, Bytes(258, 0x1B));
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q then q with L=11: the second q makes no look-ahead, the bare f ends the page",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         // The second q is consumed by the look-ahead of the first and does not start another one.
         // The bare f is therefore read as an ordinary head inside the page, ends it and is
         // included in the range, unlike the f directly after a single q.
         job.Data('q', 6).Data('q', 10).End();
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"q, h, q then a bare f: the q read as a head closes the page",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         // The h uses up the look-ahead of the first q, so the second q is again read as a head
         // and gets a look-ahead of its own. The bare f that this meets stays outside the page.
         job.Data('q', 6).Data('h', 10).Data('q', 4);
         uint32_t end = job.BodyOffset();
         job.End().EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"a head inside the page data is not checked for its escape byte",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         // The four bytes form a bare f with 0x00 in place of the escape byte, and the page still
         // ends there. Between pages the scanner is stricter: a later row with 0x1C in that place
         // is refused.
         job.Data('h', 6).Raw(Bytes{0x00, 0x01, 0x00, 'f'});
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"an f between pages is passed over",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('h', 1).End();
         uint32_t end = job.BodyOffset();
         // None of these letters starts a page or changes a page setting. The Z payload contains
         // an escape byte to show that records are passed over by their length, not by searching
         // for the next escape.
         job.End({1, 2, 3}).Record('p', {}).Byte('K', 2).Record('Z', {0x1B, 0, 0});
         uint32_t second = job.BodyOffset();
         job.Data('h', 1).End();
         uint32_t second_end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}, {second, second_end}};
       },
       kUntouched},
      {"settings after the last page belong to no page",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('h', 1).End();
         uint32_t end = job.BodyOffset();
         job.Byte('j', 1).Word('a', 2).EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"the end-of-job marker that ends the file in the main loop",
       [](SpoolBuilder& job) -> Ranges {
         uint32_t start = job.BodyOffset();
         job.Data('h', 1).End();
         uint32_t end = job.BodyOffset();
         job.EndOfJob();
         return {{start, end}};
       },
       kUntouched},
      {"a j record between h and f",
       [](SpoolBuilder& job) -> Ranges {
         job.Data('h', 6).Byte('j', 1).End().EndOfJob();
         return {};
       },
       kStatusFormat},
      {"the end-of-job marker inside the page data",
       [](SpoolBuilder& job) -> Ranges {
         job.Data('h', 6).EndOfJob().Raw("trailer");
         return {};
       },
       kStatusFormat},
      {"a last f without the end-of-job marker",
       [](SpoolBuilder& job) -> Ranges {
         // The page itself is complete here. The scan still fails, because the body has to end
         // with the end-of-job marker.
         job.Data('h', 6).End();
         return {};
       },
       kStatusFormat},
      {"a head inside the page data cut short",
       [](SpoolBuilder& job) -> Ranges {
         job.Data('h', 6).Raw(Bytes{0x1B, 0x01});
         return {};
       },
       kStatusFormat},
      {"the look-ahead cut short",
       [](SpoolBuilder& job) -> Ranges {
         job.Data('q', 6).Raw(Bytes{0x1B, 0x05});
         return {};
       },
       kStatusFormat},
      {"the look-ahead meets three bytes that are no marker",
       [](SpoolBuilder& job) -> Ranges {
         // Three bytes before the end of the file are as many as the marker has, so this row shows
         // that the look-ahead compares their values and does not accept any three-byte remainder.
         job.Data('q', 6).Raw(Bytes{0x1B, 0x01, 0x00});
         return {};
       },
       kStatusFormat},
      {"a head between pages cut short",
       [](SpoolBuilder& job) -> Ranges {
         job.Data('h', 6).End().Raw(Bytes{0x1B, 0x02, 0x00});
         return {};
       },
       kStatusFormat},
      {"a head between pages without the escape byte",
       [](SpoolBuilder& job) -> Ranges {
         job.Data('h', 6).End().Raw(Bytes{0x1C, 0x01, 0x00, 'Z'}).EndOfJob();
         return {};
       },
       kStatusFormat},
      {"a page setting's payload cut short by the end of the file",
       [](SpoolBuilder& job) -> Ranges {
         // L = 5 announces four payload bytes for the g, but the file ends after two. A short file
         // counts as a malformed body, status 6, and not as a failed read.
         job.Data('h', 6).End().Raw(Bytes{0x1B, 0x05, 0x00, 'g', 1, 2});
         return {};
       },
       kStatusFormat},
  };
  for (const PagesCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    SpoolBuilder job = JobUpToFirstPage();
    Ranges expected = row.build(job);
    ScanOutcome outcome = ParseAndScan(dir, job.bytes);
    ASSERT_EQ(outcome.parsed, 1);
    EXPECT_EQ(outcome.status, row.status);
    if (row.status != kUntouched) {
      EXPECT_EQ(outcome.result, 0);
      continue;
    }
    ASSERT_EQ(outcome.result, 1);
    ExpectRanges(expected);
    // No successful row changes a setting before a further page, so every page must still show the
    // first page's values. For the row with a j inside the page data, this also shows that the j
    // was passed over and not applied.
    for (size_t i = 0; i < expected.size(); i++)
      ExpectSettings(g_send_state.pages.pages[i], kFirst);
  }
}

TEST_F(PageTableTest, AWordSettingAfterAQRecordBelongsToTheNextPage) {
  SpoolBuilder job = JobUpToFirstPage();
  // Word gives the a record L = 3, whose low byte closes the first page. The look-ahead must leave
  // the record to be handled as a setting, otherwise the second page would inherit 0x1234.
  job.Data('q', 6).Word('a', 0x0A0B).Data('h', 2).End().EndOfJob();
  ScanOutcome outcome = ParseAndScan(dir, job.bytes);
  ASSERT_EQ(outcome.result, 1);
  ASSERT_EQ(g_send_state.pages.count, 2);
  EXPECT_EQ(g_send_state.pages.pages[0].a, kFirst.a);
  EXPECT_EQ(g_send_state.pages.pages[1].a, 0x0A0B);
}

TEST_F(PageTableTest, SettingsAfterTheLastPageGoIntoTheNextEntry) {
  SpoolBuilder job = JobUpToFirstPage();
  job.Data('h', 1).End().Byte('j', 0x21).Long('g', 5).EndOfJob();
  ScanOutcome outcome = ParseAndScan(dir, job.bytes);
  ASSERT_EQ(outcome.result, 1);
  ASSERT_EQ(g_send_state.pages.count, 1);
  EXPECT_EQ(g_send_state.pages.pages[0].j, kFirst.j);
  // Index 1 lies beyond the count. Settings are written into the next entry as they are read,
  // before it is known whether a page follows, so entries from count onwards can hold values and
  // must not be taken for pages.
  EXPECT_EQ(g_send_state.pages.pages[1].j, 0x21);
  EXPECT_EQ(g_send_state.pages.pages[1].g, 5u);
}

// A job of PAGES pages of one h record each, then TAIL.
Bytes JobOfPages(int pages, const Bytes& tail, uint8_t u = 0) {
  SpoolBuilder job = JobUpToFirstPage(u);
  // Each page carries its own k, the page index modulo 256, so the last entry can be recognised:
  // index 4999 gives 4999 - 19 * 256 = 135.
  for (int i = 0; i < pages; i++) job.Byte('k', static_cast<uint8_t>(i)).Data('h', 0).End();
  job.Raw(tail);
  return job.bytes;
}

TEST_F(PageTableTest, FiveThousandPagesFillTheTable) {
  ScanOutcome outcome = ParseAndScan(dir, JobOfPages(kMaxPages, SpoolBuilder().EndOfJob().bytes));
  ASSERT_EQ(outcome.result, 1);
  ASSERT_EQ(g_send_state.pages.count, kMaxPages);
  EXPECT_EQ(g_send_state.pages.pages[kMaxPages - 1].k, static_cast<uint8_t>(kMaxPages - 1));
}

// After page 5000 there is no next entry to hold settings, so the scan has to skip them instead of
// writing past the array. The tail's values differ from the last page's, which would reveal a
// write into the last entry as well.
TEST_F(PageTableTest, SettingsAfterTheFiveThousandthPageArePassedOver) {
  Bytes tail = SpoolBuilder().PageSettings({1, 2, 3, 4, 5, 6, 7}).Long('g', 1).EndOfJob().bytes;
  ScanOutcome outcome = ParseAndScan(dir, JobOfPages(kMaxPages, tail));
  ASSERT_EQ(outcome.result, 1);
  EXPECT_EQ(g_send_state.pages.count, kMaxPages);
  EXPECT_EQ(g_send_state.pages.pages[kMaxPages - 1].k, static_cast<uint8_t>(kMaxPages - 1));
  EXPECT_EQ(g_send_state.pages.pages[kMaxPages - 1].j, kFirst.j);
}

TEST_F(PageTableTest, MoreThanFiveThousandPagesAreRefused) {
  for (uint8_t u : {0, 1}) {
    SCOPED_TRACE(u);
    ResetProcessState();
    Bytes tail = SpoolBuilder().Byte('j', 1).Data('h', 0).End().EndOfJob().bytes;
    ScanOutcome outcome = ParseAndScan(dir, JobOfPages(kMaxPages, tail, u));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, kStatusFormat);
    // The page too many is refused before folding: with u = 1 the count is still 5000 and not
    // 2500. The j in the tail must not have reached the last entry either.
    EXPECT_EQ(g_send_state.pages.count, kMaxPages);
    EXPECT_EQ(g_send_state.pages.pages[kMaxPages - 1].j, kFirst.j);
  }
}

// A table of COUNT pages whose fields tell their index.
void FillPages(uint16_t count) {
  // Clearing first removes what an earlier, larger count left behind, so no entry past COUNT holds
  // old values when the folding runs.
  EmptyPageTable(&g_send_state.pages);
  for (uint16_t i = 0; i < count; i++) {
    PageRecord& page = g_send_state.pages.pages[i];
    // Each field starts from its own base, spaced so that up to nine pages share no value between
    // two fields. A field copied from the wrong page or into the wrong field therefore shows up.
    page.j = static_cast<uint8_t>(10 + i);
    page.a = static_cast<uint16_t>(1000 + i);
    page.b = static_cast<uint16_t>(2000 + i);
    page.k = static_cast<uint8_t>(20 + i);
    page.l = static_cast<uint8_t>(30 + i);
    page.M = static_cast<uint8_t>(40 + i);
    page.m = static_cast<uint8_t>(50 + i);
    page.g = 60u + i;
    page.data_start = 100u * i;
    page.data_end = 100u * i + 50;
  }
  g_send_state.pages.count = count;
}

TEST_F(PageTableTest, FoldingPutsTwoPagesOnEachSheet) {
  for (uint16_t count : {0, 1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(count);
    FillPages(count);
    // A full copy, because the folding rewrites the table in place and the sheets have to be
    // compared with the pages as they were.
    PageTable before = g_send_state.pages;
    FoldPagePairs(&g_send_state.pages);
    uint16_t sheets = static_cast<uint16_t>((count + 1) / 2);
    ASSERT_EQ(g_send_state.pages.count, sheets);
    for (uint16_t i = 0; i < sheets; i++) {
      const PageRecord& front = before.pages[2 * i];
      const PageRecord& sheet = g_send_state.pages.pages[i];
      ExpectSettings(sheet, SettingsOf(front));
      EXPECT_EQ(sheet.g, front.g);
      EXPECT_EQ(sheet.data_start, front.data_start);
      // A sheet takes its end from its second page when there is one. With count = 3, sheet 0
      // covers pages 0 and 1 and ends at 150, while sheet 1 holds page 2 alone and keeps that
      // page's own end, 250.
      uint32_t end = 2 * i + 1 < count ? before.pages[2 * i + 1].data_end : front.data_end;
      EXPECT_EQ(sheet.data_end, end);
      EXPECT_GE(sheet.data_end, sheet.data_start);
    }
  }
}

TEST_F(PageTableTest, ScanFoldsWhenTheJobAsksForTwoUp) {
  for (int pages : {1, 3}) {
    SCOPED_TRACE(pages);
    ResetProcessState();
    SpoolBuilder job = JobUpToFirstPage(1);
    Ranges ranges;
    for (int i = 0; i < pages; i++) {
      // Each page has its own l and g, so the checks can tell which page of a pair a sheet took
      // them from.
      job.Byte('l', static_cast<uint8_t>(i + 1)).Long('g', 100u + i);
      uint32_t start = job.BodyOffset();
      job.Data('h', 7).End();
      ranges.push_back({start, job.BodyOffset()});
    }
    job.EndOfJob();
    ScanOutcome outcome = ParseAndScan(dir, job.bytes);
    ASSERT_EQ(outcome.result, 1);
    if (pages == 1) {
      ExpectRanges({ranges[0]});
    } else {
      // The sheet's range runs from the first page's start to the second page's end, so it also
      // spans the l and g records that lie between the two pages. Whoever walks a folded range
      // meets setting records inside it.
      ExpectRanges({{ranges[0].start, ranges[1].end}, ranges[2]});
      // The second sheet comes from the third page (l = 3, g = 102). The second page's own l and g
      // do not appear in the table after folding.
      EXPECT_EQ(g_send_state.pages.pages[1].l, 3);
      EXPECT_EQ(g_send_state.pages.pages[1].g, 102u);
    }
    EXPECT_EQ(g_send_state.pages.pages[0].l, 1);
    EXPECT_EQ(g_send_state.pages.pages[0].g, 100u);
  }

  // Without u the pages stay as they are.
  ResetProcessState();
  SpoolBuilder plain = JobUpToFirstPage(0);
  plain.Data('h', 1).End().Data('h', 1).End().Data('h', 1).End().EndOfJob();
  ASSERT_EQ(ParseAndScan(dir, plain.bytes).result, 1);
  EXPECT_EQ(g_send_state.pages.count, 3);
}

// A job whose next record after the first page's settings starts at body
// offset HEAD: an unknown record in the header fills the gap.
SpoolBuilder JobWithSettingsEndingAt(uint32_t head) {
  SpoolBuilder job;
  job.JobStart();
  // Five settings with one payload byte take 5 bytes each and a and b take 6 each, together 37.
  // The 3 is the job-start marker. The subtraction is unsigned, so HEAD must be well above 40.
  uint32_t gap = head - 3 - 37;  // the settings take 37 bytes
  // A record takes 3 + L bytes, so L = gap - 3 makes it fill the gap exactly; the letter is part
  // of L, which leaves gap - 4 bytes of payload.
  job.RecordWithLength('Z', static_cast<uint16_t>(gap - 3), Bytes(gap - 4, 0x20));
  job.PageSettings(kFirst);
  EXPECT_EQ(job.BodyOffset(), head);
  return job;
}

struct FaultCase {
  const char* name;
  Bytes file;
  int fail_read;
  StatusCode status;
};

TEST_F(PageTableTest, FailedReadsAnywhereInTheScanGiveStatusThree) {
  // The scan reads its first block from body offset 3; a head or payload
  // beyond that block needs a second read, which the test makes fail.
  const uint32_t block_end = kFirstRecordOffset + kReaderBlockSize;
  SpoolBuilder main_loop = JobUpToFirstPage();
  main_loop.Data('h', 1).End().EndOfJob();
  SpoolBuilder page_data = JobUpToFirstPage();
  // 0xFFFE payload bytes and the letter give L = 0xFFFF, the largest a record can have. That
  // pushes the following head out of the first block, so reading it takes the second read.
  page_data.Data('h', 0xFFFE).End().EndOfJob();
  SpoolBuilder look_ahead = JobUpToFirstPage();
  look_ahead.Data('q', 0xFFFE).End().EndOfJob();
  // The j record's 4-byte head fills the last bytes of the first block and its single payload byte
  // is the first of the next. The failing read is therefore the one for the payload, not for a
  // head.
  SpoolBuilder setting = JobWithSettingsEndingAt(block_end - 4);
  setting.Byte('j', 1).Data('h', 1).End().EndOfJob();

  const FaultCase cases[] = {
      {"a head in the main loop", main_loop.bytes, 0, kStatusFile},
      {"a head inside the page data", page_data.bytes, 1, kStatusFile},
      {"the look-ahead after a q", look_ahead.bytes, 1, kStatusFile},
      {"a page setting's payload", setting.bytes, 1, kStatusFile},
  };
  for (const FaultCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    ScanOutcome outcome = ParseAndScan(dir, row.file, kLocate, {row.fail_read, -1});
    ASSERT_EQ(outcome.parsed, 1);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, row.status);
    // The failing read is counted too, so fail_read + 1 means that the scan reached exactly that
    // read and tried no other after it.
    EXPECT_EQ(outcome.reads, row.fail_read + 1);

    // Without the fault the same job scans.
    ResetProcessState();
    // The repeat run shows that the job is well formed, so the status 3 above came from the failed
    // read alone.
    EXPECT_EQ(ParseAndScan(dir, row.file).result, 1);
  }
}

TEST_F(PageTableTest, PayloadsBeyondTheLastFilePositionAreFormatErrors) {
  // The body sits just below the largest file position, in a sparse file; a
  // payload that runs past that position cannot be passed over.
  const uint32_t body_start = kMaxFilePosition - 100;
  // The marker and settings take 40 bytes and the h head 4 more, so the heads fit in the 100 bytes
  // below the limit. The announced payload of 65534 bytes does not; none of it is written to the
  // file.
  SpoolBuilder page_data;
  page_data.JobStart().PageSettings(kFirst).RecordWithLength('h', 0xFFFF, {});
  SpoolBuilder main_loop;
  main_loop.JobStart().PageSettings(kFirst).Data('h', 1).End().RecordWithLength('Z', 0xFFFF, {});
  for (const Bytes& body : {page_data.bytes, main_loop.bytes}) {
    ResetProcessState();
    ASSERT_TRUE(WriteBytesAfterHole(dir.File("job.spl"), body_start, body));
    uint32_t error = 0;
    SpoolFile* file = OpenSpoolFile(dir.File("job.spl").c_str(), &error);
    ASSERT_NE(file, nullptr);
    // The status must be the one for a malformed body, although the trouble appears while moving
    // through the file: the length in the record is what cannot be right.
    ScanOutcome outcome = ParseAndScanFile(file, BodyAt(body_start), {});
    CloseSpoolFile(file);
    ASSERT_EQ(outcome.parsed, 1);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, kStatusFormat);
  }
}

TEST_F(PageTableTest, NoBodyStartIsAFileError) {
  SpoolFile* file = OpenSpoolBytes(dir, JobOfPages(1, SpoolBuilder().EndOfJob().bytes));
  ASSERT_NE(file, nullptr);
  StatusCode status = kUntouched;
  // The file holds a complete one-page job, so the failure can come just from the sections. A body
  // start that is not set and a null pointer must give the same result.
  SpoolSections sections = BodyAt(kNotSet);
  EXPECT_EQ(ScanPages(file, &sections, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  // Reset between the calls; otherwise the status left by the first would satisfy the check after
  // the second.
  status = kUntouched;
  EXPECT_EQ(ScanPages(file, nullptr, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  CloseSpoolFile(file);
}

// A large job with its expected table, worked out while it is built: pages
// of random data records, some very large, so that record heads and payloads
// fall across many of the reader's block boundaries.
struct BigJob {
  SpoolBuilder job;
  std::vector<PageRecord> pages;
  // Counts the records written for the pages: settings, g, skipped Z, data and f. The header
  // records are not included.
  uint32_t records = 0;
};

BigJob MakeBigJob(uint32_t seed, int page_count, int large_every) {
  // The C++ standard fixes the output of mt19937 for a given seed, and taking the remainder avoids
  // the library's distributions, whose results may differ between implementations. The same
  // arguments thus give the same job everywhere.
  std::mt19937 random(seed);
  auto pick = [&random](uint32_t below) { return static_cast<uint32_t>(random() % below); };
  BigJob big;
  SpoolBuilder& job = big.job;
  job.Prefix("PJL").JobStart().Byte('c', 1).Byte('o', 1);
  // A text payload across the parser's first block boundary.
  job.RecordWithLength('Z', 65526, Bytes(65525, 0x20)).Record('A', Bytes(30, 'A'));

  PageRecord current;
  for (int i = 0; i < page_count; i++) {
    // Starting from the page before repeats the scanner's carry-over rule in the expected table,
    // and clearing g right after repeats its exception.
    PageRecord page = current;
    page.g = 0;
    // Settings: all seven on the first page, a random few later.
    auto maybe = [&](uint8_t letter) -> uint8_t {
      // A result of 0 makes the surrounding if skip the record, so the page keeps the inherited
      // value. The first page skips nothing, since it needs all seven; later pages write each one
      // about a third of the time.
      if (i != 0 && pick(3) != 0) return 0;
      big.records++;
      return letter;
    };
    // The assignment inside the call puts the same random value into the file and into the
    // expected page.
    if (uint8_t l = maybe('j')) job.Byte(l, page.j = static_cast<uint8_t>(pick(256)));
    if (uint8_t l = maybe('a')) job.Word(l, page.a = static_cast<uint16_t>(pick(65536)));
    if (uint8_t l = maybe('b')) job.Word(l, page.b = static_cast<uint16_t>(pick(65536)));
    if (uint8_t l = maybe('k')) job.Byte(l, page.k = static_cast<uint8_t>(pick(256)));
    if (uint8_t l = maybe('l')) job.Byte(l, page.l = static_cast<uint8_t>(pick(256)));
    if (uint8_t l = maybe('M')) job.Byte(l, page.M = static_cast<uint8_t>(pick(256)));
    if (uint8_t l = maybe('m')) job.Byte(l, page.m = static_cast<uint8_t>(pick(256)));
    if (pick(4) == 0) {
      job.Long('g', page.g = static_cast<uint32_t>(random()));
      big.records++;
    }
    if (pick(5) == 0) {
      job.Record('Z', Bytes(pick(20), 0x1B));  // passed over
      big.records++;
    }

    // Data records. After a q read as a head, the next record must not have
    // a low length byte of 0, 1 or 3, which would close the page.
    page.data_start = job.BodyOffset();
    int data_records = 1 + static_cast<int>(pick(8));
    bool after_q_head = false;
    for (int r = 0; r < data_records; r++) {
      uint32_t payload = large_every > 0 && pick(large_every) == 0 ? 1000 + pick(64000) : pick(40);
      // L is the payload plus the letter, hence the + 1. A payload of 255 gives L = 256, low byte
      // 0; 256 gives low byte 1; 257 gives low byte 2, where the loop stops. Without this step the
      // page would close early and the expected offsets would be wrong.
      while (after_q_head &&
             ((payload + 1) % 256 == 0 || (payload + 1) % 256 == 1 || (payload + 1) % 256 == 3)) {
        payload++;
      }
      uint8_t letter = pick(3) == 0 ? 'q' : 'h';
      job.Data(letter, payload);
      // A q consumed by the look-ahead starts none of its own, so in a row of q records the flag
      // alternates: true after the first, false after the second, true after the third.
      after_q_head = letter == 'q' && !after_q_head;
      big.records++;
    }
    // A bare f after a q read as a head is left outside the page.
    bool bare = pick(2) == 0;
    uint32_t before_f = job.BodyOffset();
    job.End(bare ? Bytes{} : Bytes{1, 2});
    // With the payload {1, 2} the f has L = 3, which ends the page with the f inside it even after
    // a q.
    page.data_end = after_q_head && bare ? before_f : job.BodyOffset();
    big.records++;
    big.pages.push_back(page);
    current = page;
  }
  job.EndOfJob().Raw("trailer");
  return big;
}

void ExpectTable(const std::vector<PageRecord>& expected) {
  ASSERT_EQ(g_send_state.pages.count, expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(i);
    const PageRecord& page = g_send_state.pages.pages[i];
    // Settings are compared with EXPECT, but the ASSERTs below leave the loop at the first page
    // whose g or offsets differ. One slip in the offsets would otherwise be reported again for
    // thousands of pages.
    ExpectSettings(page, SettingsOf(expected[i]));
    ASSERT_EQ(page.g, expected[i].g);
    ASSERT_EQ(page.data_start, expected[i].data_start);
    ASSERT_EQ(page.data_end, expected[i].data_end);
  }
}

TEST_F(PageTableTest, LargeJobAcrossManyBlocksMatchesTheBuiltOffsets) {
  BigJob big = MakeBigJob(12345, 2500, 150);
  // Guards the point of the test: if the builder produced a small file, few records would cross a
  // block boundary and the comparison would prove little.
  ASSERT_GT(big.job.bytes.size(), 10 * kReaderBlockSize);
  ScanOutcome outcome = ParseAndScan(dir, big.job.bytes);
  ASSERT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.status, kUntouched);
  // The stored length counts the letter as well as the 30 payload bytes. The header record comes
  // after a very long one, so this also covers the parser's move into a later block.
  EXPECT_EQ(g_send_state.settings.A.stored_length, 31);
  EXPECT_EQ(g_send_state.settings.A.payload[29], 'A');
  ExpectTable(big.pages);
}

TEST_F(PageTableTest, ScanReadsTheFileInLargeBlocks) {
  // Some forty thousand small records cost one read per block, and the scan
  // never positions the file.
  BigJob big = MakeBigJob(777, kMaxPages, 0);
  ASSERT_GT(big.records, 40000u);
  ScanOutcome outcome = ParseAndScan(dir, big.job.bytes);
  ASSERT_EQ(outcome.result, 1);
  ExpectTable(big.pages);
  // The division rounds down, so the extra 2 leave room for a last partial block and one more
  // read.
  EXPECT_LE(outcome.reads, static_cast<int>(big.job.bytes.size() / kReaderBlockSize) + 2);
  EXPECT_EQ(outcome.seeks, 0);
}

TEST_F(PageTableTest, EveryTruncationOfAJobFailsCleanly) {
  SpoolBuilder job;
  job.Prefix("PJL").JobStart().Byte('c', 2).Record('A', {'n', 'a', 'm', 'e'}).Byte('u', 1);
  job.PageSettings(kFirst).Long('g', 0x01020304).Data('h', 6).End({1, 2});
  job.Word('a', 9).Data('q', 3).End();               // closed by the look-ahead
  job.Data('q', 2).Byte('k', 3).Data('h', 9).End();  // q then page data
  // This last page has no f: the end-of-job marker met by the look-ahead closes it. Together with
  // the pages above, the cuts below fall into each of the ways a page can end.
  job.Byte('m', 4).Data('h', 1).Data('q', 4);        // a q before the marker
  // The marker takes 3 bytes, so this is the smallest file size that still holds the whole body.
  // Cuts beyond it touch just the trailer and must not matter.
  uint32_t body_end = static_cast<uint32_t>(job.bytes.size()) + 3;
  job.EndOfJob().Raw("trailer");
  const Bytes whole = job.bytes;
  // Passing the body start directly keeps ParseAndScan from calling LocateSections, whose success
  // it expects and which a cut file might not give.
  const uint32_t body_start = static_cast<uint32_t>(job.job_start);

  ResetProcessState();
  ASSERT_EQ(ParseAndScan(dir, whole, body_start).result, 1);
  const PageTable full = g_send_state.pages;
  // The job has four pages, and its u = 1 folds them into two sheets.
  ASSERT_EQ(full.count, 2);

  for (size_t size = 0; size <= whole.size(); size++) {
    SCOPED_TRACE(size);
    ResetProcessState();
    Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    ScanOutcome outcome = ParseAndScan(dir, prefix, body_start);
    // A cut in the header already fails in the parse, a later one in the scan. Both count as a
    // failure here, and the status check below applies to either.
    int result = outcome.parsed == 1 ? outcome.result : 0;
    if (size >= body_end) {
      ASSERT_EQ(result, 1);
      ASSERT_EQ(g_send_state.pages.count, full.count);
      for (uint16_t i = 0; i < full.count; i++) {
        EXPECT_EQ(g_send_state.pages.pages[i].data_start, full.pages[i].data_start);
        EXPECT_EQ(g_send_state.pages.pages[i].data_end, full.pages[i].data_end);
      }
    } else {
      ASSERT_EQ(result, 0);
      // A file that ends too early must give the status for a malformed body, whichever byte the
      // cut falls on, and not the one for a failed read.
      ASSERT_EQ(outcome.status, kStatusFormat);
    }
  }
}

}  // namespace
