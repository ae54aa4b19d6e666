// SPDX-License-Identifier: Apache-2.0
// The send entry under every single failure: each printer write, each read
// and each seek of the spool file made to fail in turn, for jobs that take
// every road through the writer. Each failure must end the job with the
// status of its place, stop the printer output where it happened, release
// what the job held and still delete the spool file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sender/block_buffer.h"
#include "sender/send_entry.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/sections.h"
#include "testing/platform_fakes.h"
#include "testing/recording_printer.h"
#include "testing/test_support.h"

namespace {

// What the caller puts in the status slot.
constexpr int32_t kUntouched = 77;

// The header of every job below but the large one: every optional record
// (A B G H I N R w x) beside the ones that are always sent.
SpoolBuilder& FullHeader(SpoolBuilder& job, uint16_t t, uint16_t s) {
  job.Byte('c', 1).Word('t', t).Word('s', s).Byte('o', 2).Byte('d', 1).Byte('u', 0);
  job.Byte('v', 0).Byte('F', 1).Byte('K', 2).Byte('L', 3);
  job.Record('A', {'a', 'b'}).Byte('B', 4).Byte('G', 5).Record('H', {'h', 'h', 'h'});
  job.Record('I', {'i'}).Record('N', {'n', 'n'}).Byte('R', 6).Byte('w', 7).Byte('x', 8);
  return job;
}

// Prefix, full header, three pages with two copies in the order that T and
// S select, trailer.
Bytes OrderedJob(uint16_t t, uint16_t s) {
  SpoolBuilder job;
  job.Prefix("@PJL ENTER\r\n").JobStart();
  FullHeader(job, t, s);
  job.PageSettings({1, 2, 3, 4, 5, 6, 7}).Long('g', 9).Data('h', 30).End();
  job.Word('a', 20).Data('q', 10).End();
  job.Byte('m', 2).Data('h', 12).Data('h', 5).End(Bytes{1});
  job.EndOfJob().Raw(std::string("@PJL EOJ\r\n"));
  return job.bytes;
}

Bytes ForwardUncollated() { return OrderedJob(0, 0); }
Bytes ForwardCollated() { return OrderedJob(0, 1); }
Bytes ReverseUncollated() { return OrderedJob(1, 0); }
Bytes ReverseCollated() { return OrderedJob(1, 1); }

// Page data of BYTES bytes in h records of at most 60000 payload bytes.
SpoolBuilder& LargeData(SpoolBuilder& job, uint32_t bytes) {
  while (bytes > 0) {
    uint32_t piece = bytes < 60000 ? bytes : 60000;
    job.Data('h', piece);
    bytes -= piece;
  }
  return job;
}

// A page of two full 512 KiB blocks and a rest, then a small page, with a
// trailer.
Bytes LargePage() {
  SpoolBuilder job;
  job.JobStart().Byte('o', 2).PageSettings({});
  LargeData(job, 1100000).End();
  job.Byte('j', 3).Data('h', 8).End();
  job.EndOfJob().Raw(std::string("TRAILER"));
  return job.bytes;
}

// A job passed through, over 512 KiB, with a prefix and a trailer.
Bytes PassThrough() {
  SpoolBuilder job;
  job.Prefix("PASS").JobStart();
  FullHeader(job, 1, 0x0100).PageSettings({});
  LargeData(job, 600000).End();
  job.EndOfJob().Raw(std::string("TAIL"));
  return job.bytes;
}

struct SweepJob {
  const char* name;
  Bytes (*make)();
  bool prefix;
  bool trailer;
  bool pass_through;
};

const SweepJob kJobs[] = {
    {"ForwardUncollated", ForwardUncollated, true, true, false},
    {"ForwardCollated", ForwardCollated, true, true, false},
    {"ReverseUncollated", ReverseUncollated, true, true, false},
    {"ReverseCollated", ReverseCollated, true, true, false},
    {"LargePage", LargePage, false, true, false},
    {"PassThrough", PassThrough, true, true, true},
};

// One job on one platform family.
struct SweepCase {
  SweepJob job;
  PlatformFamily family;
};

std::string NameOf(const SweepCase& sweep) {
  return std::string(sweep.job.name) + (sweep.family == PlatformFamily::kNt ? "Nt" : "Older");
}

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << NameOf(sweep); }

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (const SweepJob& job : kJobs) {
    for (PlatformFamily family : {PlatformFamily::kOlder, PlatformFamily::kNt}) {
      cases.push_back({job, family});
    }
  }
  return cases;
}

// The faults of one send: the numbered call of its kind fails, -1 none.
struct Faults {
  int fail_write = -1;
  int fail_read = -1;
  int fail_seek = -1;
};

// What one send left behind.
struct Outcome {
  int result = -1;
  int32_t status = kUntouched;
  std::vector<Bytes> writes;
  int write_calls = 0;
  int end_document_calls = 0;
  int abort_document_calls = 0;
  int reads = 0;
  int seeks = 0;
  bool block_left = false;
  bool file_left = false;
};

struct FaultSweep : testing::TestWithParam<SweepCase> {
  void SetUp() override {
    job = GetParam().job;
    family = GetParam().family;
    spool = job.make();
    CountParse();
    reference = Send(Faults{});
    ASSERT_EQ(reference.result, 1);
    ASSERT_EQ(reference.status, kUntouched);
    ASSERT_FALSE(reference.writes.empty());
  }
  void TearDown() override { ResetProcessState(); }

  // Sends the job, deleting it afterwards, with FAULTS.
  Outcome Send(const Faults& faults) {
    ResetProcessState();
    g_platform_family_override = {true, family};
    std::string path = dir.File("job.spl");
    EXPECT_TRUE(WriteBytesToFile(path, spool));
    RecordingPrinter recording;
    recording.fail_write = faults.fail_write;
    SpoolerPrinter* printer = OpenRecordingPrinter(&recording);
    SpoolerDocInfo info = {"sweep", "", "RAW", nullptr};
    EXPECT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_read = faults.fail_read;
    g_spool_file_faults.fail_seek = faults.fail_seek;

    Outcome outcome;
    SendOptions options = {1};
    bool printed = false;
    outcome.result = SendAndDeleteSpoolFile(path.c_str(), &printer, &options, JobEnd::kByFamily,
                                            &g_send_state, &printed, &outcome.status);
    outcome.reads = g_spool_file_faults.reads;
    outcome.seeks = g_spool_file_faults.seeks;
    g_spool_file_faults = SpoolFileFaults{};
    outcome.block_left = g_send_state.block_buffer.block != nullptr;
    outcome.writes = recording.writes;
    outcome.write_calls = recording.write_calls;
    outcome.end_document_calls = recording.end_document_calls;
    outcome.abort_document_calls = recording.abort_document_calls;
    if (printer != nullptr) SpoolerClosePrinter(printer);
    outcome.file_left = Exists(path);
    return outcome;
  }

  // Counts the reads and seeks that locating and parsing the job take.
  void CountParse() {
    ResetProcessState();
    SpoolFile* file = OpenSpoolBytes(dir, spool, "count.spl");
    ASSERT_NE(file, nullptr);
    g_spool_file_faults.armed = true;
    SpoolSections sections;
    sections.size = kSpoolSectionsSize;
    int32_t status = kUntouched;
    EXPECT_EQ(LocateSections(file, &sections, &g_send_state, &status), 1);
    EXPECT_EQ(ParseJobSettings(file, &sections, &g_send_state, &status), 1);
    EXPECT_EQ(ScanPages(file, &sections, &g_send_state, &status), 1);
    parse_reads = g_spool_file_faults.reads;
    parse_seeks = g_spool_file_faults.seeks;
    g_spool_file_faults = SpoolFileFaults{};
    CloseSpoolFile(file);
  }

  // The status of a failed read or seek numbered CALL of TOTAL, of which
  // PARSE belong to locating and parsing: 3 there and in the prefix and
  // trailer copies (one call each, the first after the parse and the last),
  // 10 in the page data and in pass-through.
  int32_t FileFaultStatus(int call, int parse, int total) const {
    if (call < parse) return kStatusFile;
    if (job.pass_through) return kStatusPrinter;
    if (job.prefix && call == parse) return kStatusFile;
    if (job.trailer && call == total - 1) return kStatusFile;
    return kStatusPrinter;
  }

  // What holds after every failed send: result 0, the printer output a
  // proper beginning of the job's, no block held, the job abandoned on the
  // older family and left open on the NT family, the file deleted.
  void ExpectFailedCleanly(const Outcome& outcome) {
    EXPECT_EQ(outcome.result, 0);
    ASSERT_LT(outcome.writes.size(), reference.writes.size());
    for (size_t i = 0; i < outcome.writes.size(); i++) {
      EXPECT_EQ(outcome.writes[i], reference.writes[i]) << "write " << i;
    }
    EXPECT_FALSE(outcome.block_left);
    EXPECT_EQ(outcome.end_document_calls, 0);
    EXPECT_EQ(outcome.abort_document_calls, family == PlatformFamily::kOlder ? 1 : 0);
    EXPECT_FALSE(outcome.file_left);
  }

  TempDir dir;
  SweepJob job{};
  PlatformFamily family = PlatformFamily::kOlder;
  Bytes spool;
  Outcome reference;
  int parse_reads = 0;
  int parse_seeks = 0;
};

TEST_P(FaultSweep, EachWriteFails) {
  const int total = static_cast<int>(reference.writes.size());
  for (int fail = 0; fail < total; fail++) {
    SCOPED_TRACE("write " + std::to_string(fail) + " of " + std::to_string(total));
    Outcome outcome = Send(Faults{fail, -1, -1});
    ExpectFailedCleanly(outcome);
    // The prefix and the trailer are one write each, the first and the last.
    bool section =
        !job.pass_through && ((job.prefix && fail == 0) || (job.trailer && fail == total - 1));
    EXPECT_EQ(outcome.status, section ? kStatusDocument : kStatusPrinter);
    EXPECT_EQ(outcome.write_calls, fail + 1);
    EXPECT_EQ(outcome.writes.size(), static_cast<size_t>(fail));
  }
  Outcome beyond = Send(Faults{total, -1, -1});
  EXPECT_EQ(beyond.result, 1);
  EXPECT_EQ(beyond.writes, reference.writes);
}

TEST_P(FaultSweep, EachReadFails) {
  const int total = reference.reads;
  ASSERT_GT(total, parse_reads);
  for (int fail = 0; fail < total; fail++) {
    SCOPED_TRACE("read " + std::to_string(fail) + " of " + std::to_string(total));
    Outcome outcome = Send(Faults{-1, fail, -1});
    ExpectFailedCleanly(outcome);
    int32_t expected = FileFaultStatus(fail, parse_reads, total);
    EXPECT_EQ(outcome.status, expected);
    EXPECT_EQ(outcome.write_calls, static_cast<int>(outcome.writes.size()));
    EXPECT_EQ(outcome.reads, fail + 1);
    // A job that fails before its pages sends nothing; a failed trailer
    // read sends everything but the trailer.
    if (fail < parse_reads + (job.prefix && !job.pass_through ? 1 : 0)) {
      EXPECT_TRUE(outcome.writes.empty());
    }
    if (expected == kStatusFile && fail == total - 1) {
      EXPECT_EQ(outcome.writes.size(), reference.writes.size() - 1);
    }
  }
  Outcome beyond = Send(Faults{-1, total, -1});
  EXPECT_EQ(beyond.result, 1);
  EXPECT_EQ(beyond.writes, reference.writes);
}

TEST_P(FaultSweep, EachSeekFails) {
  const int total = reference.seeks;
  for (int fail = 0; fail < total; fail++) {
    SCOPED_TRACE("seek " + std::to_string(fail) + " of " + std::to_string(total));
    Outcome outcome = Send(Faults{-1, -1, fail});
    ExpectFailedCleanly(outcome);
    EXPECT_EQ(outcome.status, FileFaultStatus(fail, parse_seeks, total));
    EXPECT_EQ(outcome.write_calls, static_cast<int>(outcome.writes.size()));
    EXPECT_EQ(outcome.seeks, fail + 1);
  }
  Outcome beyond = Send(Faults{-1, -1, total});
  EXPECT_EQ(beyond.result, 1);
  EXPECT_EQ(beyond.writes, reference.writes);
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaultSweep, testing::ValuesIn(SweepCases()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
