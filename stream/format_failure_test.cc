// SPDX-License-Identifier: Apache-2.0
#include "stream/format_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/typical_job.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/sections.h"
#include "testing/test_support.h"

namespace {

// The failures told while a job is read.
void Keep(void* context, const FormatFailure& failure) {
  static_cast<std::vector<FormatFailure>*>(context)->push_back(failure);
}

// Reads the job in BYTES as a send does: sections, job header, pages.
// Returns 1, or 0 with *STATUS, and the failures told in *FAILURES.
int ReadBytes(const Bytes& bytes, StatusCode* status, std::vector<FormatFailure>* failures) {
  TempDir dir;
  SpoolFile* file = OpenSpoolBytes(dir, bytes);
  if (file == nullptr) return -1;
  g_send_state.failure_watch = {Keep, failures};
  SpoolSections sections;
  int read = LocateSections(file, &sections, &g_send_state, status) &&
             ParseJobSettings(file, &sections, &g_send_state, status) &&
             ScanPages(file, &sections, &g_send_state, status);
  g_send_state.failure_watch = FormatFailureWatch{};
  CloseSpoolFile(file);
  return read;
}

Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

Bytes Flipped(Bytes bytes, size_t offset) {
  bytes[offset] ^= 0xFF;
  return bytes;
}

// A first page with six of its seven settings: k is missing.
Bytes FirstPageWithoutK() {
  SpoolBuilder job;
  job.JobStart().Byte('j', 8).Word('a', 1).Word('b', 2).Byte('l', 128).Byte('M', 0).Byte('m', 1);
  job.Data('h', 4).End().EndOfJob();
  return job.bytes;
}

// 5001 pages of one h record and an f each, after the first page's
// settings: page N begins at 40 + 9 (N - 1).
Bytes ManyPages() {
  SpoolBuilder job;
  job.JobStart().PageSettings({});
  for (int page = 0; page < 5001; page++) job.Data('h', 1).End();
  job.EndOfJob();
  return job.bytes;
}

struct ReasonCase {
  const char* name;
  Bytes bytes;
  StatusCode status;
  std::string reason;
};

// Each format failure that the reading code knows is told once, with what
// is wrong and where, and keeps its status.
TEST(FormatFailure, EachFailureIsToldWithItsReason) {
  TypicalJob typical = MakeTypicalJob();
  ASSERT_EQ(typical.spool.size(), 252u);
  SpoolBuilder bad_escape;
  bad_escape.JobStart().Raw(Bytes{0x20, 0x02, 0x00, 'c', 1}).EndOfJob();
  SpoolBuilder no_page_data;
  no_page_data.JobStart().Byte('c', 1).EndOfJob();
  SpoolBuilder other_record_in_data;
  other_record_in_data.JobStart().PageSettings({}).Data('h', 4).Byte('c', 1).End().EndOfJob();
  SpoolBuilder end_of_job_in_data;
  end_of_job_in_data.JobStart().PageSettings({}).Data('h', 4).EndOfJob();
  SpoolBuilder no_end_of_job;
  no_end_of_job.JobStart().PageSettings({}).Data('h', 4).End();
  SpoolBuilder head_cut;
  head_cut.JobStart().PageSettings({}).Data('h', 4).End().Raw(Bytes{0x1B, 0x02});
  const ReasonCase cases[] = {
      {"empty file", {}, 3, "not a spool file: no job-start marker"},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, 3,
       "not a spool file: no job-start marker"},
      {"cut before the marker", Cut(typical.spool, 20), 3, "not a spool file: no job-start marker"},
      {"cut at 150 bytes", Cut(typical.spool, 150), 6,
       "record 'h' at offset 142, length 17, runs past the end of the file (150 bytes)"},
      {"a flipped length byte", Flipped(typical.spool, 27), 6,
       "record 'c' at offset 25, length 65282, runs past the end of the file (252 bytes)"},
      {"cut inside a setting's value", Cut(typical.spool, 87), 6,
       "record 'a' at offset 82, length 3, runs past the end of the file (87 bytes)"},
      {"cut inside a setting's head", Cut(typical.spool, 84), 6,
       "the file ends inside the record head at offset 82"},
      {"first page without k", FirstPageWithoutK(), 0,
       "the first page has no page setting 'k', which a first page needs"},
      {"more than 5000 pages", ManyPages(), 6,
       "more than 5000 pages: page 5001 begins at offset 45040"},
      {"bad escape byte", bad_escape.bytes, 6,
       "bad escape byte 0x20 at offset 3 (a record begins with 0x1B)"},
      {"no page data", no_page_data.bytes, 6, "end-of-job marker at offset 8 before any page data"},
      {"a record other than h or q in page data", other_record_in_data.bytes, 6,
       "record 'c' at offset 48 inside the data of page 1, where only h and q records stand "
       "before its f record"},
      {"end-of-job marker in page data", end_of_job_in_data.bytes, 6,
       "end-of-job marker at offset 48 inside the data of page 1, before its f record"},
      {"no end-of-job marker", no_end_of_job.bytes, 6,
       "the file ends at offset 52 without an end-of-job marker"},
      {"cut inside a record head", head_cut.bytes, 6,
       "the file ends inside the record head at offset 52"},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessState();
    StatusCode status = 77;
    std::vector<FormatFailure> failures;
    EXPECT_EQ(ReadBytes(c.bytes, &status, &failures), 0);
    EXPECT_EQ(status, c.status == 0 ? 77 : c.status);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].reason, c.reason);
  }
}

// A record that runs past the end of the file is named with its offset,
// letter, length and the file's size, for a program that shows the job.
TEST(FormatFailure, RecordCutShortIsNamed) {
  ResetProcessState();
  Bytes flipped = Flipped(MakeTypicalJob().spool, 27);
  StatusCode status = 0;
  std::vector<FormatFailure> failures;
  EXPECT_EQ(ReadBytes(flipped, &status, &failures), 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].cut_short);
  EXPECT_EQ(failures[0].record_offset, 25u);
  EXPECT_EQ(failures[0].letter, 'c');
  EXPECT_EQ(failures[0].length, 65282u);
  EXPECT_EQ(failures[0].file_size, 252u);
}

// A healthy job tells nothing.
TEST(FormatFailure, HealthyJobTellsNothing) {
  ResetProcessState();
  StatusCode status = 0;
  std::vector<FormatFailure> failures;
  EXPECT_EQ(ReadBytes(MakeTypicalJob().spool, &status, &failures), 1);
  EXPECT_TRUE(failures.empty());
}

}  // namespace
