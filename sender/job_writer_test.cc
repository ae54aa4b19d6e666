// SPDX-License-Identifier: Apache-2.0
#include "sender/job_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sender/block_buffer.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "testing/platform_fakes.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

using Writes = std::vector<Bytes>;

// The fixed part of the rebuilt header for the settings of SetHeader.
const Bytes kJobStartCTS = {0x1B, 0x27, 0x31, 0x1B, 0x02, 0x00, 'c',  0x02, 0x1B, 0x03,
                            0x00, 't',  0x02, 0x01, 0x1B, 0x03, 0x00, 's',  0x01, 0x00};
// A record is 0x1B, a two-byte length with the low byte first, the letter and the value. The
// length counts the letter and the value, so a one-byte value gives 02 00.
const Bytes kCopyLower = {0x1B, 0x02, 0x00, 'o', 0x01};
// The word form has length 3 and its value goes low byte first, so a count of 1 is 01 00. It makes
// the header one byte longer than the form above.
const Bytes kCopyUpper = {0x1B, 0x03, 0x00, 'O', 0x01, 0x00};
// Four records of five bytes joined into one write. The tests compare lists of writes, so
// splitting this into four would fail them even though the bytes would be the same.
const Bytes kDUVF = {0x1B, 0x02, 0x00, 'd', 0x05, 0x1B, 0x02, 0x00, 'u', 0x00,
                     0x1B, 0x02, 0x00, 'v', 0x07, 0x1B, 0x02, 0x00, 'F', 0x80};
const Bytes kKL = {0x1B, 0x02, 0x00, 'K', 0x81, 0x1B, 0x02, 0x00, 'L', 0x82};
// The header when no optional record is present. A G record belongs between the last two writes,
// so a case with G has to spell out its list, while the other optional records can be appended
// behind this one.
const Writes kFixedHeader = {kJobStartCTS, kCopyLower, kDUVF, kKL};

// A record head with length 0 and no letter.
const Bytes kEndOfJob = {0x1B, 0x00, 0x00};

// Header settings with a value of their own in every field, copy count 3
// from an o record, and no optional record.
void SetHeader() {
  // The optional flags are left as they are, so a test that runs several cases must reset the
  // settings before it calls this again.
  JobSettings& job = g_send_state.settings;
  job.c = 2;
  // The two bytes differ so that the byte order shows: 0x0102 has to appear as 02 01 in the t
  // record.
  job.t = 0x0102;
  // The high byte must stay 0 here, otherwise WriteJob would send the spool file unchanged and
  // build no header at all.
  job.s = 0x0001;
  job.o = 3;
  // A count other than 1 lets the tests tell the job's own count from the fixed 1 that the copy
  // record carries.
  job.copy_count = 3;
  job.copy_letter = 'o';
  job.d = 5;
  job.u = 0;
  job.v = 7;
  job.F = 0x80;
  job.K = 0x81;
  job.L = 0x82;
}

// The stored length and the payload are set independently, so a test can make them disagree, for
// example a stored length of 34 with an empty payload.
template <int kCapacity>
void SetText(TextSetting<kCapacity>* text, uint8_t stored_length, const std::string& payload) {
  text->present = true;
  text->stored_length = stored_length;
  // Payload characters beyond the buffer are dropped, and buffer bytes beyond the payload keep
  // what they held.
  for (size_t i = 0; i < payload.size() && i < static_cast<size_t>(kCapacity); i++) {
    text->payload[i] = static_cast<uint8_t>(payload[i]);
  }
}

// Joins lists of writes end to end without merging any of them, so the boundaries between writes
// remain part of what is compared.
Writes Cat(std::initializer_list<Writes> parts) {
  Writes all;
  for (const Writes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One write per byte of TEXT.
Writes ByteWrites(const std::string& text) {
  Writes writes;
  for (char byte : text) writes.push_back({static_cast<uint8_t>(byte)});
  return writes;
}

// The i * 13 term alone repeats after 256 bytes, which would make two 524288-byte blocks
// identical. The i / 251 term shifts them apart: byte 0 is 0, while byte 524288 is 2088 & 0xFF =
// 40, so a block sent twice or out of order is noticed.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>((i * 13 + i / 251) & 0xFF);
  return bytes;
}

// The tests work on the global g_send_state, which both the helpers that build a job and the code
// under test use. It is therefore reset before and after each test, and the settings must be in
// place before Run is called.
class JobWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override {
    if (file != nullptr) CloseSpoolFile(file);
    ResetProcessState();
  }

  // Opens BYTES as the spool file; LOCATE finds its sections.
  void OpenJob(const Bytes& bytes, bool locate = true) {
    // Tests that loop over several files call this repeatedly, and TearDown closes only the last
    // one.
    if (file != nullptr) CloseSpoolFile(file);
    file = OpenSpoolBytes(dir, bytes);
    ASSERT_NE(file, nullptr);
    // Without LOCATE the sections stay at their defaults. That is enough for a pass-through job,
    // because WriteJob takes that branch before it looks at the sections.
    sections = SpoolSections{};
    if (!locate) return;
    StatusCode located = 0;
    ASSERT_EQ(LocateSections(file, &sections, &g_send_state, &located), 1);
  }

  // Runs WriteJob, or WriteJobHeader alone, on a fresh recording printer with
  // a document started, with CHOICES or else the job's own.
  int Run(RecordingPrinter* rec, StatusCode* status, bool header_only = false,
          const SendChoices* choices = nullptr) {
    PrinterChannel printer = OpenRecordingPrinter(rec);
    SpoolerDocInfo info = {nullptr, "", "RAW", nullptr};
    EXPECT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    // The job's own choices are derived at this moment from the global settings, so later changes
    // to the settings do not reach this run.
    SendChoices chosen = choices != nullptr ? *choices : JobSendChoices(&g_send_state);
    // The header alone needs neither the spool file nor its sections, so header tests can skip
    // OpenJob.
    int result = header_only ? WriteJobHeader(&printer, chosen, &g_send_state, status)
                             : WriteJob(&printer, file, &sections, chosen, &g_send_state, status);
    SpoolerClosePrinter(printer);
    return result;
  }

  TempDir dir;
  SpoolFile* file = nullptr;
  SpoolSections sections;
};

TEST_F(JobWriterTest, HeaderWithoutOptionalRecordsIsFourWrites) {
  SetHeader();
  RecordingPrinter rec;
  // 77 is a value the writer does not set. Finding it unchanged afterwards shows that success
  // leaves the caller's status alone.
  StatusCode status = 77;
  ASSERT_EQ(Run(&rec, &status, true), 1);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(rec.writes, kFixedHeader);
  // The first write is the 3-byte marker, c with 5 bytes, and t and s with 6 each, 20 in total.
  // That fills the records buffer of WriteJobHeader exactly, as do the four 5-byte records of the
  // third write, so another record in either write needs a larger buffer.
  EXPECT_EQ(WriteSizes(rec), (std::vector<size_t>{20, 5, 20, 10}));
}

TEST_F(JobWriterTest, CopyRecordAsksForOneCopyInTheJobsLetter) {
  SetHeader();
  g_send_state.settings.copy_letter = 'O';
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Run(&rec, &status, true), 1);
  EXPECT_EQ(rec.writes, (Writes{kJobStartCTS, kCopyUpper, kDUVF, kKL}));
  // 20 + 6 + 20 + 10 bytes; with the lower-case letter it would be 55.
  EXPECT_EQ(Joined(rec).size(), 56u);
}

TEST_F(JobWriterTest, HeaderCarriesTheChosenOrderAndStillOneCopy) {
  SetHeader();
  SendChoices choices = JobSendChoices(&g_send_state);
  // The t and s chosen here differ from the 0x0102 and 1 in the settings, so the expected bytes
  // show that the choices win. The 6 copies must leave no trace in the header.
  choices.t = 1;
  choices.s = 0;
  choices.copies = 6;
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Run(&rec, &status, true, &choices), 1);
  const Bytes start = {0x1B, 0x27, 0x31, 0x1B, 0x02, 0x00, 'c',  0x02, 0x1B, 0x03,
                       0x00, 't',  0x01, 0x00, 0x1B, 0x03, 0x00, 's',  0x00, 0x00};
  EXPECT_EQ(rec.writes, (Writes{start, kCopyLower, kDUVF, kKL}));
}

// The setters are lambdas without captures, since only those convert to a plain function pointer.
// The expected list holds the whole header, not just the added record.
struct OptionalCase {
  const char* name;
  void (*set)(JobSettings* job);
  Writes expected;
};

TEST_F(JobWriterTest, EachOptionalRecordInItsPlace) {
  const std::string full_a(32, 'a');
  const OptionalCase cases[] = {
      {"G",
       [](JobSettings* job) {
         job->G_present = true;
         job->G = 0x33;
       },
       {kJobStartCTS, kCopyLower, kDUVF, {0x1B, 0x02, 0x00, 'G', 0x33}, kKL}},
      {"w", [](JobSettings* job) { job->w_present = true; },
       Cat({kFixedHeader, {{0x1B, 0x02, 0x00, 'w', 0x00}}})},
      {"x 128", [](JobSettings* job) { job->x_present = true; },
       Cat({kFixedHeader, {{0x1B, 0x02, 0x00, 'x', 0x80}}})},
      {"B",
       [](JobSettings* job) {
         job->B_present = true;
         job->B = 5;
       },
       Cat({kFixedHeader, {{0x1B, 0x02, 0x00, 'B', 0x05}}})},
      {"A stored length 0", [](JobSettings* job) { SetText(&job->A, 0, "zz"); },
       Cat({kFixedHeader, {{0x1B, 0x00, 0x00, 'A'}}})},
      {"A stored length 1", [](JobSettings* job) { SetText(&job->A, 1, "zz"); },
       Cat({kFixedHeader, {{0x1B, 0x01, 0x00, 'A'}}})},
      {"A stored length 4", [](JobSettings* job) { SetText(&job->A, 4, "xyzw"); },
       Cat({kFixedHeader, {{0x1B, 0x04, 0x00, 'A'}}, ByteWrites("xyz")})},
      {"A full", [](JobSettings* job) { SetText(&job->A, 33, std::string(32, 'a')); },
       Cat({kFixedHeader, {{0x1B, 0x21, 0x00, 'A'}}, ByteWrites(full_a)})},
      {"H stored length 3", [](JobSettings* job) { SetText(&job->H, 3, "hi"); },
       Cat({kFixedHeader, {{0x1B, 0x03, 0x00, 'H'}}, ByteWrites("hi")})},
      {"I stored length 0", [](JobSettings* job) { SetText(&job->I, 0, "q"); },
       Cat({kFixedHeader, {{0x1B, 0x00, 0x00, 'I'}, {}}})},
      {"I stored length 1", [](JobSettings* job) { SetText(&job->I, 1, "q"); },
       Cat({kFixedHeader, {{0x1B, 0x01, 0x00, 'I'}, {}}})},
      {"I stored length 5", [](JobSettings* job) { SetText(&job->I, 5, "abcd"); },
       Cat({kFixedHeader, {{0x1B, 0x05, 0x00, 'I'}, {'a', 'b', 'c', 'd'}}})},
      {"N full", [](JobSettings* job) { SetText(&job->N, 17, "0123456789ABCDEF"); },
       Cat({kFixedHeader,
            {{0x1B, 0x11, 0x00, 'N'},
             {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'}}})},
      {"R",
       [](JobSettings* job) {
         job->R_present = true;
         job->R = 9;
       },
       Cat({kFixedHeader, {{0x1B, 0x02, 0x00, 'R', 0x09}}})},
  };
  for (const OptionalCase& c : cases) {
    // Without this reset the flag set by the previous case would still be on, and its record would
    // turn up in this one.
    g_send_state.settings = JobSettings{};
    SetHeader();
    c.set(&g_send_state.settings);
    RecordingPrinter rec;
    StatusCode status = 77;
    EXPECT_EQ(Run(&rec, &status, true), 1) << c.name;
    EXPECT_EQ(status, 77) << c.name;
    EXPECT_EQ(rec.writes, c.expected) << c.name;
  }
}

// Every optional record present, each with a payload where it has one.
void SetEveryOptionalRecord() {
  // The values of the byte records all differ, so two records that changed places or took each
  // other's value would show up in the comparison.
  SetHeader();
  JobSettings& job = g_send_state.settings;
  job.G_present = true;
  job.G = 0x47;
  job.w_present = true;
  job.w = 0x57;
  job.x_present = true;
  job.x = 0x58;
  job.B_present = true;
  job.B = 0x42;
  // The stored length is the payload length plus one, here 2 + 1 = 3.
  SetText(&job.A, 3, "A1");
  SetText(&job.H, 2, "H");
  SetText(&job.I, 3, "I1");
  SetText(&job.N, 2, "N");
  job.R_present = true;
  job.R = 0x52;
}

// Eighteen writes, numbered 0 to 17. A head and its payload are separate writes, so a printer
// failure can fall between them.
const Writes kEveryOptionalHeader = {kJobStartCTS,
                                     kCopyLower,
                                     kDUVF,
                                     {0x1B, 0x02, 0x00, 'G', 0x47},
                                     kKL,
                                     {0x1B, 0x02, 0x00, 'w', 0x57},
                                     {0x1B, 0x02, 0x00, 'x', 0x58},
                                     {0x1B, 0x02, 0x00, 'B', 0x42},
                                     {0x1B, 0x03, 0x00, 'A'},
                                     {'A'},
                                     {'1'},
                                     {0x1B, 0x02, 0x00, 'H'},
                                     {'H'},
                                     {0x1B, 0x03, 0x00, 'I'},
                                     {'I', '1'},
                                     {0x1B, 0x02, 0x00, 'N'},
                                     {'N'},
                                     {0x1B, 0x02, 0x00, 'R', 0x52}};

TEST_F(JobWriterTest, OptionalRecordsInTheirOrder) {
  SetEveryOptionalRecord();
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Run(&rec, &status, true), 1);
  EXPECT_EQ(rec.writes, kEveryOptionalHeader);
}

TEST_F(JobWriterTest, AnyFailedHeaderWriteEndsTheHeaderWithStatus10) {
  // The I and N heads and payloads (writes 13 to 16) fail the header too.
  SetEveryOptionalRecord();
  // The failing write is numbered from 0, so each round refuses one write further on and expects
  // exactly the writes in front of it.
  for (int failing = 0; failing < static_cast<int>(kEveryOptionalHeader.size()); failing++) {
    RecordingPrinter rec;
    rec.fail_write = failing;
    StatusCode status = 0;
    EXPECT_EQ(Run(&rec, &status, true), 0) << failing;
    EXPECT_EQ(status, kStatusPrinter) << failing;
    EXPECT_EQ(rec.writes,
              Writes(kEveryOptionalHeader.begin(), kEveryOptionalHeader.begin() + failing))
        << failing;
    // The refused call is counted although it leaves nothing in the recorded writes. A higher
    // count would mean that the writer carried on after the refusal.
    EXPECT_EQ(rec.write_calls, failing + 1) << failing;
  }
}

TEST_F(JobWriterTest, ATextLongerThanItsBufferSendsNothingOfTheRecord) {
  // The first three lengths are one past the limit: 34 announces 33 bytes for the 32 of A, 130
  // announces 129 for the 128 of H, and 18 announces 17 for the 16 of I. The head is held back as
  // well, so the printer is not left waiting for a payload that never comes.
  const OptionalCase cases[] = {
      {"A", [](JobSettings* job) { SetText(&job->A, 34, ""); }, kFixedHeader},
      {"H", [](JobSettings* job) { SetText(&job->H, 130, ""); }, kFixedHeader},
      {"I", [](JobSettings* job) { SetText(&job->I, 18, ""); }, kFixedHeader},
      {"N", [](JobSettings* job) { SetText(&job->N, 255, ""); }, kFixedHeader},
  };
  for (const OptionalCase& c : cases) {
    g_send_state.settings = JobSettings{};
    SetHeader();
    c.set(&g_send_state.settings);
    RecordingPrinter rec;
    StatusCode status = 0;
    EXPECT_EQ(Run(&rec, &status, true), 0) << c.name;
    EXPECT_EQ(status, kStatusPrinter) << c.name;
    EXPECT_EQ(rec.writes, c.expected) << c.name;
  }
}

// The writes that follow the first write equal to HEAD, COUNT of them; empty
// when HEAD was never written.
Writes WritesAfter(const Writes& writes, const Bytes& head, size_t count) {
  for (size_t i = 0; i < writes.size(); i++) {
    if (writes[i] != head) continue;
    // The end is cut off at the last write, so a log that stops early gives a shorter list and a
    // failed comparison instead of an iterator past the end.
    size_t end = i + 1 + count < writes.size() ? i + 1 + count : writes.size();
    return Writes(writes.begin() + static_cast<long>(i) + 1,
                  writes.begin() + static_cast<long>(end));
  }
  return {};
}

TEST_F(JobWriterTest, ATextLongerThanItsBufferIsRebuiltFromTheBytesKept) {
  // Each payload is L - 1 bytes counting up from 1; the low bytes of L say
  // 0, 1 and 44, none of which is what the record carries.
  auto counting = [](uint16_t length) {
    // A length of 256 gives 255 bytes, 1 to 255. For 300 the values wrap to 0 at the 256th byte,
    // well beyond the 128 bytes that the H buffer keeps.
    Bytes bytes(length - 1u);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(1 + i);
    return bytes;
  };
  SpoolBuilder job;
  job.JobStart()
      .RecordWithLength('I', 256, counting(256))
      .RecordWithLength('A', 257, counting(257))
      .RecordWithLength('H', 300, counting(300))
      .Data('h', 4)
      .End()
      .EndOfJob();
  OpenJob(job.bytes);
  StatusCode status = 0;
  // The settings come from the parser here rather than from SetText, so this test covers the
  // agreement between the stored length the parser leaves and the one the writer sends.
  ASSERT_EQ(ParseJobSettings(file, &sections, &g_send_state, &status), 1);

  RecordingPrinter rec;
  ASSERT_EQ(Run(&rec, &status, true), 1);
  // The 16 bytes 1 to 16. The head looked for next has length 0x11 = 17, the kept bytes plus one,
  // not the 256 of the incoming record.
  Bytes first16 = counting(17);
  EXPECT_EQ(WritesAfter(rec.writes, {0x1B, 0x11, 0x00, 'I'}, 1), Writes{first16});
  Writes a_bytes;
  for (uint8_t i = 1; i <= 32; i++) a_bytes.push_back({i});
  // One write more than the 32 payload bytes is requested, so that the next head shows where the
  // payload stops. Its 0x81 is 129, the 128 kept bytes of H plus one.
  EXPECT_EQ(WritesAfter(rec.writes, {0x1B, 0x21, 0x00, 'A'}, 33),
            Cat({a_bytes, {{0x1B, 0x81, 0x00, 'H'}}}))
      << "32 one-byte writes, then the next record";
  Writes h_bytes;
  for (uint8_t i = 1; i <= 128; i++) h_bytes.push_back({i});
  EXPECT_EQ(WritesAfter(rec.writes, {0x1B, 0x81, 0x00, 'H'}, 128), h_bytes);
  for (const Bytes& write : rec.writes) {
    EXPECT_FALSE(write.size() >= 3 && write[0] == 0x1B && write[1] == 0 && write[2] == 0)
        << "no end-of-job marker inside the header";
  }
}

// A job of two pages with a prefix and a trailer, sent forward collated
// with two copies.
struct WholeJob {
  Bytes file;
  Writes expected;
};

// Appends DATA to JOB and gives the page table an entry with SETTINGS and
// DATA's range.
void AddEntry(const PageSettingValues& settings, SpoolBuilder* job, const Bytes& data) {
  // Call this after the page's setting records have been appended, so that they stay outside the
  // data range.
  PageRecord& entry = g_send_state.pages.pages[g_send_state.pages.count++];
  entry.j = settings.j;
  entry.a = settings.a;
  entry.b = settings.b;
  entry.k = settings.k;
  entry.l = settings.l;
  entry.M = settings.M;
  entry.m = settings.m;
  // Both offsets are taken from the builder around the append, so the range starts at the first
  // data byte and ends just behind the last one.
  entry.data_start = job->BodyOffset();
  job->Raw(data);
  entry.data_end = job->BodyOffset();
}

// Builds the file and also fills the global page table and settings to match it, so no parsing is
// needed before WriteJob. A test that wants other settings must change them after this call.
WholeJob MakeWholeJob(bool with_prefix, bool with_trailer) {
  const Bytes data0 = {0x1B, 0x03, 0x00, 'h', 0x01, 0x02, 0x1B, 0x01, 0x00, 'f'};
  const Bytes data1 = {0x1B, 0x02, 0x00, 'q', 0x03, 0x1B, 0x01, 0x00, 'f'};
  PageSettingValues second;
  // The second page differs from the first in a alone, which is why only an a record is expected
  // in front of it.
  second.a = 0x0201;

  // AddEntry appends at the current count, so the table has to be emptied before the first page.
  EmptyPageTable(&g_send_state.pages);
  SpoolBuilder job;
  if (with_prefix) job.Prefix("PFX");
  job.JobStart().Byte('c', 2).Word('t', 0x0102).Word('s', 1).Byte('o', 2);
  job.PageSettings(PageSettingValues{});
  AddEntry(PageSettingValues{}, &job, data0);
  job.PageSettings(second);
  AddEntry(second, &job, data1);
  job.EndOfJob();
  if (with_trailer) job.Raw("TRL");

  SetHeader();
  // SetHeader leaves a count of 3, which has to be brought in line with the o record of 2 in the
  // file.
  g_send_state.settings.copy_count = 2;

  const Bytes setup = {0x1B, 0x02, 0x00, 'j',  0x08, 0x1B, 0x03, 0x00, 'a',  0x00, 0x00, 0x1B, 0x03,
                       0x00, 'b',  0x00, 0x00, 0x1B, 0x02, 0x00, 'k',  0x14, 0x1B, 0x02, 0x00, 'l',
                       0x80, 0x1B, 0x02, 0x00, 'M',  0x00, 0x1B, 0x02, 0x00, 'm',  0x01};
  // One collated pass over both pages. The first page gets all seven setting records in a single
  // write, the second only what changed, and the page data goes out as it stands in the file.
  const Writes pass = {setup,
                       {0x1B, 0x01, 0x00, 'C'},
                       {0x1B, 0x01, 0x00, 'p'},
                       data0,
                       {0x1B, 0x03, 0x00, 'a', 0x01, 0x02},
                       {0x1B, 0x01, 0x00, 'p'},
                       data1,
                       {0x1B, 0x01, 0x00, 'D'}};
  Writes expected;
  if (with_prefix) expected.push_back({0x1B, 0x25, 'P', 'F', 'X'});
  // The two copies appear as two full passes, settings included, while the copy record in the
  // header still says 1.
  expected = Cat({expected, kFixedHeader, pass, pass, {kEndOfJob}});
  if (with_trailer) expected.push_back({'T', 'R', 'L'});
  return {job.bytes, expected};
}

TEST_F(JobWriterTest, WholeJobInOnePage) {
  WholeJob job = MakeWholeJob(true, true);
  OpenJob(job.file);
  for (PlatformFamily family : {PlatformFamily::kOlder, PlatformFamily::kNt}) {
    g_platform_family_override = {true, family};
    RecordingPrinter rec;
    StatusCode status = 77;
    ASSERT_EQ(Run(&rec, &status), 1);
    EXPECT_EQ(status, 77);
    EXPECT_EQ(rec.writes, job.expected);
    // Only the older family gets a spooler page, and the recorded writes must be the same with and
    // without it.
    EXPECT_EQ(rec.start_page_calls, family == PlatformFamily::kOlder ? 1 : 0);
    EXPECT_EQ(rec.end_page_calls, 0);
    EXPECT_EQ(rec.end_document_calls, 0);
  }
}

TEST_F(JobWriterTest, JobWithoutPrefixOrTrailer) {
  WholeJob job = MakeWholeJob(false, false);
  OpenJob(job.file);
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Run(&rec, &status), 1);
  EXPECT_EQ(rec.writes, job.expected);
  // A missing prefix must not leave even an empty write in front of the header, and the same holds
  // for a missing trailer at the end.
  EXPECT_EQ(rec.writes.front(), kJobStartCTS);
  EXPECT_EQ(rec.writes.back(), kEndOfJob);
}

TEST_F(JobWriterTest, AnyFailedWriteEndsTheJob) {
  // The prefix and the trailer copies fail with 11, the writer's own writes
  // (header, pages, end-of-job marker) with 10; nothing after is sent.
  WholeJob job = MakeWholeJob(true, true);
  OpenJob(job.file);
  // The trailer is the last write: 1 prefix, 4 header, 16 page and 1 marker writes come before it,
  // so its index is 22.
  const int last = static_cast<int>(job.expected.size()) - 1;
  for (int failing = 0; failing <= last; failing++) {
    RecordingPrinter rec;
    rec.fail_write = failing;
    StatusCode status = 0;
    EXPECT_EQ(Run(&rec, &status), 0) << failing;
    EXPECT_EQ(status, failing == 0 || failing == last ? kStatusDocument : kStatusPrinter)
        << failing;
    EXPECT_EQ(rec.writes, Writes(job.expected.begin(), job.expected.begin() + failing)) << failing;
    EXPECT_EQ(rec.write_calls, failing + 1) << failing;
  }
}

// The printer writes out what it holds after the prefix, after the
// end-of-job marker and after the trailer; a refusal then ends the job with
// the status of the part it belongs to, and nothing after is sent.
TEST_F(JobWriterTest, EachPartIsFlushedAndARefusedFlushEndsTheJobWithItsPartsStatus) {
  WholeJob job = MakeWholeJob(true, true);
  OpenJob(job.file);
  const size_t last = job.expected.size() - 1;
  // Flush 0 follows the single prefix write. Flush 1 comes after the marker, when everything but
  // the trailer has been written, and flush 2 comes after the trailer.
  struct {
    int fail_flush;
    StatusCode status;
    size_t writes;  // those made before the refused flush
  } const kCases[] = {
      {0, kStatusDocument, 1},
      {1, kStatusPrinter, last},
      {2, kStatusDocument, last + 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fail_flush);
    RecordingPrinter rec;
    rec.fail_flush = c.fail_flush;
    StatusCode status = 0;
    EXPECT_EQ(Run(&rec, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(rec.writes, Writes(job.expected.begin(), job.expected.begin() + c.writes));
    EXPECT_EQ(rec.flush_calls, c.fail_flush + 1);
  }
  RecordingPrinter whole;
  StatusCode status = 0;
  EXPECT_EQ(Run(&whole, &status), 1);
  EXPECT_EQ(whole.flush_calls, 3);
}

TEST_F(JobWriterTest, ABodyBehindUnsignedBytesFailsBeforeAnyWrite) {
  // Seven bytes without the prefix signature, then the job: located, but
  // its prefix has no start to copy from.
  WholeJob job = MakeWholeJob(false, true);
  Bytes bytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
  bytes.insert(bytes.end(), job.file.begin(), job.file.end());
  OpenJob(bytes);
  // Confirms that the body was found behind the seven bytes, so the failure below comes from
  // copying the prefix and not from locating the job.
  ASSERT_EQ(sections.body_start, 7u);
  RecordingPrinter rec;
  StatusCode status = 0;
  EXPECT_EQ(Run(&rec, &status), 0);
  // WriteJob passes on the status that the section copy set instead of replacing it with one of
  // its own.
  EXPECT_EQ(status, kStatusFile);
  EXPECT_EQ(rec.write_calls, 0);
}

TEST_F(JobWriterTest, ARefusedStartPageEndsTheDocumentBeforeAnyWrite) {
  WholeJob job = MakeWholeJob(true, true);
  OpenJob(job.file);
  // One value for a rebuilt job and one for a pass-through job: the page is started before
  // WriteJob looks at s, so both must end the same way.
  for (uint16_t s : {0x0001, 0x0100}) {
    g_send_state.settings.s = s;
    RecordingPrinter rec;
    rec.fail_start_page = true;
    StatusCode status = 0;
    EXPECT_EQ(Run(&rec, &status), 0) << s;
    EXPECT_EQ(status, kStatusPrinter) << s;
    EXPECT_EQ(rec.start_page_calls, 1) << s;
    EXPECT_EQ(rec.end_document_calls, 1) << s;
    EXPECT_EQ(rec.write_calls, 0) << s;
  }
}

struct PassThroughCase {
  size_t size;
  std::vector<size_t> writes;
};

TEST_F(JobWriterTest, PassThroughSendsTheFileByteForByte) {
  // Blocks are 524288 bytes. One byte more adds a write of 1, an exact multiple adds no empty
  // write at the end, and an empty file still makes one write of zero bytes.
  const PassThroughCase cases[] = {
      {0, {0}},
      {524288, {524288}},
      {524289, {524288, 1}},
      {1048576, {524288, 524288}},
  };
  g_send_state.settings.s = 0x0100;
  g_send_state.settings.t = 1;
  for (const PassThroughCase& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes bytes = Pattern(c.size);
    // The pattern is not a job, so there are no sections to locate.
    OpenJob(bytes, false);
    RecordingPrinter rec;
    StatusCode status = 77;
    ASSERT_EQ(Run(&rec, &status), 1);
    EXPECT_EQ(status, 77);
    EXPECT_EQ(WriteSizes(rec), c.writes);
    EXPECT_TRUE(Joined(rec) == bytes);
    EXPECT_EQ(rec.start_page_calls, 1);
    // No block may stay behind in the send state once the copy is over.
    EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
  }
}

TEST_F(JobWriterTest, PassThroughAddsNothingOfItsOwn) {
  WholeJob job = MakeWholeJob(true, true);
  OpenJob(job.file);
  // Any non-zero high byte selects pass-through, here 0xFF, whatever the low byte says.
  g_send_state.settings.s = 0xFF01;
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Run(&rec, &status), 1);
  // A single write with the file's own bytes, although the settings ask for two copies; repeats
  // come only from pass_through_copies.
  EXPECT_EQ(rec.writes, Writes{job.file});
}

TEST_F(JobWriterTest, PassThroughGoesOutWholeAsOftenAsChosen) {
  WholeJob job = MakeWholeJob(true, true);
  OpenJob(job.file);
  g_send_state.settings.s = 0x0101;
  SendChoices choices = JobSendChoices(&g_send_state);
  // Each round moves back to the start of the file first; without that the second round would
  // begin where the first one stopped.
  choices.pass_through_copies = 3;
  RecordingPrinter rec;
  StatusCode status = 77;
  ASSERT_EQ(Run(&rec, &status, false, &choices), 1);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(rec.writes, (Writes{job.file, job.file, job.file}));
  // The page is started once, ahead of the loop, so all three rounds share it.
  EXPECT_EQ(rec.start_page_calls, 1);
}

// Calls are numbered from 0, and -1 means that this kind of call does not fail.
struct PassThroughFault {
  const char* name;
  size_t size;
  int fail_seek;
  bool fail_size;
  int fail_read;
  int fail_write;
  std::vector<size_t> writes;  // what reached the printer before the failure
};

TEST_F(JobWriterTest, AFailedPassThroughEndsTheJobWithStatus10) {
  // 1048577 bytes are two full blocks and one byte, so reads 0 and 1 fetch the blocks and read 2
  // the last byte. A failure leaves the pieces before it already at the printer.
  const PassThroughFault cases[] = {
      {"move to the start", 100, 0, false, -1, -1, {}},
      {"size", 100, -1, true, -1, -1, {}},
      {"read of the last piece", 100, -1, false, 0, -1, {}},
      {"write of the last piece", 100, -1, false, -1, 0, {}},
      {"read of the first block", 1048577, -1, false, 0, -1, {}},
      {"read of the second block", 1048577, -1, false, 1, -1, {524288}},
      {"write of the second block", 1048577, -1, false, -1, 1, {524288}},
      {"read of the last piece after blocks", 1048577, -1, false, 2, -1, {524288, 524288}},
  };
  g_send_state.settings.s = 0x0100;
  for (const PassThroughFault& c : cases) {
    OpenJob(Pattern(c.size), false);
    // Set up after the file has been opened, so that this case's faults strike the calls made by
    // Run and not the opening.
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_seek = c.fail_seek;
    g_spool_file_faults.fail_size = c.fail_size;
    g_spool_file_faults.fail_read = c.fail_read;
    RecordingPrinter rec;
    rec.fail_write = c.fail_write;
    StatusCode status = 0;
    EXPECT_EQ(Run(&rec, &status), 0) << c.name;
    EXPECT_EQ(status, kStatusPrinter) << c.name;
    EXPECT_EQ(WriteSizes(rec), c.writes) << c.name;
    // A refused write is counted as a call but not recorded. After a failed seek, size or read the
    // printer is not called again.
    EXPECT_EQ(rec.write_calls, static_cast<int>(c.writes.size()) + (c.fail_write >= 0 ? 1 : 0))
        << c.name;
    EXPECT_EQ(g_send_state.block_buffer.block, nullptr) << c.name;
  }
}

}  // namespace
