// SPDX-License-Identifier: Apache-2.0
#include "sender/send_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "sender/block_buffer.h"
#include "stream/page_table.h"
#include "testing/platform_fakes.h"
#include "testing/recording_printer.h"
#include "testing/test_support.h"

namespace {

// A small healthy job: prefix, header, two pages, trailer.
Bytes TypicalJob() {
  SpoolBuilder job;
  // The first page carries the page settings because reading a job whose first page lacks one
  // fails without setting a status. The second page adds one word and its data.
  job.Prefix("PJL").JobStart().Byte('c', 1).Word('t', 0).Word('s', 1).Byte('o', 2);
  job.PageSettings({8, 1, 2, 20, 128, 0, 1}).Data('h', 40).End();
  job.Word('a', 7).Data('h', 30).End();
  job.EndOfJob().Raw(std::string("TRAILER"));
  return job.bytes;
}

// A job whose body breaks the format: a record head without its escape.
Bytes MalformedJob() {
  SpoolBuilder job;
  // The job's start and end are in place, so the bad record between them is what makes the send
  // fail, with status 6.
  job.JobStart().Raw(Bytes{0x20, 0x02, 0x00, 'c', 1}).EndOfJob();
  return job.bytes;
}

struct SendFixture : testing::Test {
  void SetUp() override {
    ResetProcessState();
    SpoolerDocInfo info = {"doc", "", "RAW", nullptr};
    printer = OpenRecordingPrinter(&recording);
    SpoolerStartDocument(printer, 1, &info);
  }
  void TearDown() override {
    if (printer != nullptr) SpoolerClosePrinter(printer);
    ResetProcessState();
  }
  int Send(const std::string& path, int32_t delete_after, JobEnd end = JobEnd::kByFamily) {
    bool printed = false;
    return SendTellingPrinted(path, delete_after, &printed, end);
  }
  // The send entry's work, which also tells whether the job printed.
  int SendTellingPrinted(const std::string& path, int32_t delete_after, bool* printed,
                         JobEnd end = JobEnd::kByFamily) {
    SendOptions options = {delete_after};
    return SendAndDeleteSpoolFile(path.c_str(), &printer, &options, end, &g_send_state, printed,
                                  &status);
  }

  TempDir dir;
  RecordingPrinter recording;
  SpoolerPrinter* printer = nullptr;
  // No status expected from a failure has this value, so finding 77 afterwards proves that the
  // send left the status alone. It is set once per test, so a second send in the same test starts
  // with the status of the first.
  int32_t status = 77;  // what the caller put there
};

// Every row of the outcome table of the send entry.
struct OutcomeCase {
  const char* name;
  bool healthy_job;  // otherwise a malformed one
  bool file_exists;
  bool fail_open;
  // The value 1 deletes the file; any other value keeps it and shows the keep notice.
  int32_t delete_after;
  bool fail_delete;
  uint32_t delete_error;
  int expected_result;
  int32_t expected_status;
  bool expected_file_left;
  bool expected_printed;  // the job reached the printer whole
};

// A failed delete can replace the status of an earlier failure. With a malformed job the send
// first sets 6; a delete refused with access denied turns that into 3, while a sharing violation
// maps to no status and leaves 6. After a failed open, status 2 is set if the file was to be kept
// or its delete worked; otherwise the delete's own status stands, such as 1 for a missing file, or
// 77 when the error maps to none. A sent job whose delete fails returns 0 yet still counts as
// printed.
const OutcomeCase kOutcomes[] = {
    {"OpenFailsKeep", true, false, false, 0, false, 0, 0, 2, false, false},
    {"OpenFailsDeleted", true, true, true, 1, false, 0, 0, 2, false, false},
    {"OpenFailsNotFound", true, false, false, 1, false, 0, 0, 1, false, false},
    {"OpenFailsAccessDenied", true, true, true, 1, true, kErrorAccessDenied, 0, 3, true, false},
    {"OpenFailsReadFault", true, true, true, 1, true, kErrorReadFault, 0, 3, true, false},
    {"OpenFailsOtherError", true, true, true, 1, true, kErrorSharingViolation, 0, 77, true, false},
    {"StepFailsKeep", false, true, false, 0, false, 0, 0, 6, true, false},
    {"StepFailsDeleted", false, true, false, 1, false, 0, 0, 6, false, false},
    {"StepFailsAccessDenied", false, true, false, 1, true, kErrorAccessDenied, 0, 3, true, false},
    {"StepFailsOtherError", false, true, false, 1, true, kErrorSharingViolation, 0, 6, true, false},
    {"SentKeep", true, true, false, 0, false, 0, 1, 77, true, true},
    {"SentKeepAnyOtherFlag", true, true, false, 2, false, 0, 1, 77, true, true},
    {"SentDeleted", true, true, false, 1, false, 0, 1, 77, false, true},
    {"SentAccessDenied", true, true, false, 1, true, kErrorAccessDenied, 0, 3, true, true},
    {"SentNotFound", true, true, false, 1, true, kErrorFileNotFound, 0, 1, true, true},
    {"SentOtherError", true, true, false, 1, true, kErrorSharingViolation, 0, 77, true, true},
};

struct SendOutcome : SendFixture, testing::WithParamInterface<OutcomeCase> {
  // Writes the case's spool file, if it has one, and arms its faults;
  // returns the file's path.
  std::string ArrangeCase(const OutcomeCase& c) {
    std::string path = dir.File("job.spl");
    if (c.file_exists) {
      // This is EXPECT rather than ASSERT because a fatal assertion needs a function that returns
      // void.
      EXPECT_TRUE(WriteBytesToFile(path, c.healthy_job ? TypicalJob() : MalformedJob()));
    }
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_open = c.fail_open;
    g_spool_file_faults.fail_delete = c.fail_delete;
    g_spool_file_faults.delete_error = c.delete_error;
    return path;
  }
};

TEST_P(SendOutcome, ResultStatusAndFile) {
  const OutcomeCase& c = GetParam();
  std::string path = ArrangeCase(c);

  EXPECT_EQ(Send(path, c.delete_after), c.expected_result);
  EXPECT_EQ(status, c.expected_status);
  EXPECT_EQ(Exists(path), c.expected_file_left);
  // The keep notice comes first, whatever happens after.
  size_t notices = c.delete_after == 1 ? 0 : 1;
  // No row makes closing the file fail, so the close failure box cannot add to this count.
  EXPECT_EQ(g_message_box_capture.boxes.size(), notices);
}

// The send entry's work gives the same result and status, and says whether
// the job printed: a job that reached the printer whole did, whatever then
// happened to the spool file.
TEST_P(SendOutcome, TellsWhetherTheJobPrinted) {
  const OutcomeCase& c = GetParam();
  std::string path = ArrangeCase(c);

  // Starting from the opposite of the expected value makes the test fail if the send never writes
  // the flag.
  bool printed = !c.expected_printed;
  EXPECT_EQ(SendTellingPrinted(path, c.delete_after, &printed), c.expected_result);
  EXPECT_EQ(printed, c.expected_printed);
  EXPECT_EQ(status, c.expected_status);
  EXPECT_EQ(Exists(path), c.expected_file_left);
}

// The row's name becomes part of the test's name, so names must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SendOutcome, testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendFixture, KeepNoticeShowsWholePathWithCaptionByFamily) {
  // A path longer than any fixed notice area: folders of 100 bytes each.
  std::string folder = dir.path;
  for (int i = 0; i < 3; i++) {
    // Three rounds add 303 bytes to the path, while each folder name stays short enough for common
    // file systems. The folders are made one level at a time because create_directory does not
    // create missing parents.
    folder += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
  }
  std::string path = folder + "/job.spl";
  ASSERT_TRUE(WriteBytesToFile(path, TypicalJob()));
  // NT must come first: it leaves the printer open for the second round. After an older family
  // send the handle is null, and the next send would return before showing its notice.
  for (PlatformFamily family : {PlatformFamily::kNt, PlatformFamily::kOlder}) {
    g_message_box_capture.boxes.clear();
    g_platform_family_override = {true, family};
    Send(path, 0);
    ASSERT_EQ(g_message_box_capture.boxes.size(), 1u);
    EXPECT_EQ(g_message_box_capture.boxes[0].text, path + "\nThis file isn't deleted.");
    EXPECT_EQ(g_message_box_capture.boxes[0].caption,
              family == PlatformFamily::kNt ? "Delvorak.dll" : "ZEDRON.exe");
  }
}

TEST_F(SendFixture, OlderFamilyEndsAndClosesNtFamilyLeavesOpen) {
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, TypicalJob()));

  g_platform_family_override = {true, PlatformFamily::kNt};
  EXPECT_EQ(Send(path, 0), 1);
  EXPECT_EQ(recording.start_page_calls, 0);
  // Counts cannot be negative, so a sum of zero means that none of these calls was made.
  EXPECT_EQ(recording.end_page_calls + recording.end_document_calls + recording.close_calls, 0);
  EXPECT_NE(printer, nullptr);

  g_platform_family_override = {true, PlatformFamily::kOlder};
  // This send reuses the printer and the kept file. The counts run on from the NT send, which
  // added nothing to them, so the ones below come from this send.
  EXPECT_EQ(Send(path, 0), 1);
  EXPECT_EQ(recording.start_page_calls, 1);
  EXPECT_EQ(recording.end_page_calls, 1);
  EXPECT_EQ(recording.end_document_calls, 1);
  EXPECT_EQ(recording.abort_document_calls, 0);
  EXPECT_EQ(recording.close_calls, 1);
  EXPECT_EQ(printer, nullptr);
}

// The program's own send completes the job on the NT family too: a job
// written whole ends its document, a failed one is abandoned, and the
// printer is closed; no page is started or ended on that family.
TEST_F(SendFixture, CompletingSendEndsTheDocumentOnEitherFamily) {
  struct Case {
    PlatformFamily family;
    bool healthy;
    int started_pages, ended_pages, ended, aborted;
  } cases[] = {
      {PlatformFamily::kNt, true, 0, 0, 1, 0},
      {PlatformFamily::kNt, false, 0, 0, 0, 1},
      {PlatformFamily::kOlder, true, 1, 1, 1, 0},
      {PlatformFamily::kOlder, false, 0, 1, 0, 1},  // failed before its page started
  };
  std::string path = dir.File("job.spl");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.family == PlatformFamily::kNt ? "NT " : "older ")
                                    << (c.healthy ? "healthy" : "malformed"));
    // Each completing send closes its printer, so this closes the fixture's own one in the first
    // round. It has to happen before the recording that the printer writes to is replaced.
    if (printer != nullptr) SpoolerClosePrinter(printer);
    recording = RecordingPrinter{};
    SpoolerDocInfo info = {"doc", "", "RAW", nullptr};
    printer = OpenRecordingPrinter(&recording);
    SpoolerStartDocument(printer, 1, &info);
    ASSERT_TRUE(WriteBytesToFile(path, c.healthy ? TypicalJob() : MalformedJob()));
    g_platform_family_override = {true, c.family};

    EXPECT_EQ(Send(path, 0, JobEnd::kComplete), c.healthy ? 1 : 0);
    EXPECT_EQ(recording.start_page_calls, c.started_pages);
    // CloseJob ends the page on the older family without asking whether one was started, hence one
    // ended page against none started for the malformed job.
    EXPECT_EQ(recording.end_page_calls, c.ended_pages);
    EXPECT_EQ(recording.end_document_calls, c.ended);
    EXPECT_EQ(recording.abort_document_calls, c.aborted);
    EXPECT_EQ(recording.close_calls, 1);
    EXPECT_EQ(printer, nullptr);
  }
}

TEST_F(SendFixture, FailedJobIsAbandonedNotCompleted) {
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, MalformedJob()));
  EXPECT_EQ(Send(path, 0), 0);
  EXPECT_EQ(status, 6);
  // No family is set here, and the ended page shows that the tests run as the older family by
  // default.
  EXPECT_EQ(recording.end_page_calls, 1);
  EXPECT_EQ(recording.end_document_calls, 0);
  EXPECT_EQ(recording.abort_document_calls, 1);
  EXPECT_EQ(recording.close_calls, 1);
}

TEST_F(SendFixture, OpenFailureLeavesPrinterAlone) {
  // The open fails before CloseJob can be reached, so the printer stays with the caller even on
  // the older family. The delete then finds no file, which gives status 1 instead of 2.
  EXPECT_EQ(Send(dir.File("missing.spl"), 1), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(recording.end_page_calls + recording.end_document_calls + recording.close_calls +
                recording.abort_document_calls,
            0);
  EXPECT_NE(printer, nullptr);
}

// Completing the document is where the print system takes the job: a job
// written whole that it does not take has failed.
TEST_F(SendFixture, RefusedEndOfDocumentFailsTheJob) {
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, TypicalJob()));
  recording.fail_end_document = true;
  EXPECT_EQ(Send(path, 1), 0);
  // WriteAndCloseJob turns the refusal into the printer status, and the delete that follows
  // succeeds without touching it.
  EXPECT_EQ(status, 10);
  EXPECT_FALSE(Exists(path));
}

TEST_F(SendFixture, RefusedEndOfDocumentAfterFailureKeepsFirstStatus) {
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, MalformedJob()));
  // The result of closing the job counts only after a whole write, so a refusal here could not
  // replace the 6 already set.
  recording.fail_end_document = true;
  EXPECT_EQ(Send(path, 0), 0);
  EXPECT_EQ(status, 6);
}

TEST_F(SendFixture, WriterFailureDeletesFileAndKeepsStatus) {
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, TypicalJob()));
  // The number picks which write fails, counted from one, so here the very first is refused.
  recording.fail_write = 1;
  EXPECT_EQ(Send(path, 1), 0);
  EXPECT_EQ(status, 10);
  EXPECT_FALSE(Exists(path));
}

TEST_F(SendFixture, CloseFailureIsShownAndChangesNothing) {
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, TypicalJob()));
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_close = true;
  EXPECT_EQ(Send(path, 1), 1);
  EXPECT_EQ(status, 77);
  // Deleting was asked for, so there is no keep notice and the single box is the one about
  // closing. Its message stands in the caption and its text is empty.
  ASSERT_EQ(g_message_box_capture.boxes.size(), 1u);
  EXPECT_EQ(g_message_box_capture.boxes[0].text, "");
  EXPECT_EQ(g_message_box_capture.boxes[0].caption, "ファイルハンドル開放に失敗しました");
}

TEST_F(SendFixture, BlockLeftByFailedCopyIsReleased) {
  SpoolBuilder job;
  job.JobStart().PageSettings({}).Data('h', 60000).Data('h', 60000).Data('h', 60000);
  for (int i = 0; i < 8; i++) job.Data('h', 60000);
  job.End().EndOfJob();
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, job.bytes));
  recording.fail_write = 7;  // header 4, setup block, C, p, then the first full block
  EXPECT_EQ(Send(path, 0), 0);
  EXPECT_EQ(status, 10);
  EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
}

TEST_F(SendFixture, SecondCallStartsFromEmptyPageTable) {
  SpoolBuilder three;
  three.JobStart().PageSettings({}).Data('h', 5).End().Data('h', 5).End().Data('h', 5).End();
  three.EndOfJob();
  SpoolBuilder one;
  one.JobStart().PageSettings({}).Data('h', 5).End().EndOfJob();
  ASSERT_TRUE(WriteBytesToFile(dir.File("three.spl"), three.bytes));
  ASSERT_TRUE(WriteBytesToFile(dir.File("one.spl"), one.bytes));
  g_platform_family_override = {true, PlatformFamily::kNt};

  EXPECT_EQ(Send(dir.File("three.spl"), 1), 1);
  EXPECT_EQ(g_send_state.pages.count, 3);
  EXPECT_EQ(Send(dir.File("one.spl"), 1), 1);
  EXPECT_EQ(g_send_state.pages.count, 1);
  EXPECT_EQ(g_send_state.pages.pages[1].data_start, 0u);
  EXPECT_EQ(g_send_state.pages.pages[2].data_end, 0u);
}

TEST_F(SendFixture, NonRegularSpoolFileIsNeverDeleted) {
  std::string folder = dir.File("folder.spl");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // Opening a folder fails, and so does the delete that was asked for; its status 3 stands because
  // 2 is set only after a delete that worked.
  EXPECT_EQ(Send(folder, 1), 0);
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(Exists(folder));
}

// Sends with send states of their own share nothing: two threads, each
// with its own state, printer and spool file, send at the same time, round
// after round, each its own job whole, byte for byte what a fresh state
// sends alone. One job sets F, K and L and the other does not, so that a
// setting carried from the other thread's job would show.
TEST(SendStates, OwnStatesSendAtTheSameTimeEachItsOwnJob) {
  ResetProcessState();
  TempDir dir;
  SpoolBuilder with_settings;
  with_settings.Prefix("ONE").JobStart().Byte('F', 5).Byte('K', 6).Byte('L', 7).Byte('o', 2);
  for (int page = 0; page < 4; page++) {
    with_settings.PageSettings({static_cast<uint8_t>(8 + page)}).Data('h', 30000, page).End();
  }
  with_settings.EndOfJob().Raw(std::string("TRAILER"));
  SpoolBuilder without;
  without.JobStart().Word('t', 1).Word('s', 1).Byte('o', 3);
  without.PageSettings({}).Data('h', 700, 0x33).End().Word('a', 9).Data('q', 90).EndOfJob();
  const Bytes jobs[2] = {with_settings.bytes, without.bytes};

  // Sends the spool file PATH with STATE; returns what the printer got.
  auto send = [](const std::string& path, SendState* state) {
    RecordingPrinter recording;
    PrinterChannel printer = OpenRecordingPrinter(&recording);
    SpoolerDocInfo info = {"doc", "", "RAW", nullptr};
    SpoolerStartDocument(printer, 1, &info);
    SendResult result;
    StatusCode status = kStatusNone;
    int sent = SendRequestedJob(path.c_str(), &printer, SendRequest{}, JobEnd::kComplete, state,
                                &result, &status);
    if (printer != nullptr) SpoolerClosePrinter(printer);
    return sent == 1 ? Joined(recording) : Bytes{};
  };
  Bytes alone[2];
  for (int job = 0; job < 2; job++) {
    std::string path = dir.File("alone" + std::to_string(job) + ".spl");
    ASSERT_TRUE(WriteBytesToFile(path, jobs[job]));
    auto state = std::make_unique<SendState>();
    alone[job] = send(path, state.get());
    ASSERT_FALSE(alone[job].empty());
  }

  std::atomic<int> wrong[2] = {0, 0};
  auto run = [&](int job) {
    auto state = std::make_unique<SendState>();
    std::string path = dir.File("thread" + std::to_string(job) + ".spl");
    if (!WriteBytesToFile(path, jobs[job])) wrong[job]++;
    for (int round = 0; round < 100; round++) {
      if (send(path, state.get()) != alone[job]) wrong[job]++;
    }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  EXPECT_EQ(wrong[0].load(), 0);
  EXPECT_EQ(wrong[1].load(), 0);
  ResetProcessState();
}

}  // namespace
