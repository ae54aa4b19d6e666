// SPDX-License-Identifier: Apache-2.0
#include "launcher/launch_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/platform_fakes.h"
#include "testing/recording_printer.h"
#include "testing/scoped_locale.h"
#include "testing/test_support.h"

namespace {

// What the stand-ins saw: the printer opened on a recording printer, and the
// arguments that reached the send entry.
struct LaunchRecord {
  RecordingPrinter printer;
  bool fail_open = false;
  std::vector<std::string> opened_names;
  int send_calls = 0;
  std::string sent_path;
  // Kept beside the text so that a test can check which buffer was passed, not just its content.
  // It dangles once the launcher's strings are freed, so compare it before that.
  const char* sent_path_pointer = nullptr;
  SpoolerPrinter** sent_printer = nullptr;
  int32_t sent_delete_after = -1;
  int32_t status_on_entry = -1;
  int start_documents_before_send = -1;
  int send_result = 1;
  bool send_printed = false;
  int32_t send_status = 0;
  bool send_sets_status = false;
};
LaunchRecord* g_record = nullptr;

int OpenTestPrinter(const char* name, SpoolerPrinter** printer) {
  g_record->opened_names.push_back(name);
  if (g_record->fail_open) return 0;
  *printer = OpenRecordingPrinter(&g_record->printer);
  return *printer != nullptr ? 1 : 0;
}

// Stands in for the send entry but leaves the printer open, so whoever launched the job has to
// close the handle afterwards.
int SendTestJob(const char* path, SpoolerPrinter** printer, SendOptions* options, bool* printed,
                int32_t* status) {
  *printed = g_record->send_printed;
  g_record->send_calls++;
  g_record->sent_path = path;
  g_record->sent_path_pointer = path;
  g_record->sent_printer = printer;
  g_record->sent_delete_after = options->delete_after;
  // Must be read before the status is overwritten below, or the value on entry is lost.
  g_record->status_on_entry = *status;
  // A snapshot of the count at this moment: 1 proves that the document was started before the
  // send, which the final count could not show.
  g_record->start_documents_before_send = g_record->printer.start_document_calls;
  if (g_record->send_sets_status) *status = g_record->send_status;
  return g_record->send_result;
}

class LaunchJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    g_record = &record_;
    // Messages are looked up beside the program, so the program is made to appear in the temporary
    // folder, where the message file is written next.
    g_module_path_override.active = true;
    g_module_path_override.path = dir_.File("zedron");
    // The keys are status codes in hexadecimal: a is 10 (printer not opened) and b is 11 (document
    // not started).
    std::string messages = "[ENGLISH]\n1=Too few\na=No printer\nb=No document\n6=Bad data\n";
    ASSERT_TRUE(
        WriteBytesToFile(dir_.File("QKT_UMPD.ini"), Bytes(messages.begin(), messages.end())));
    ASSERT_TRUE(WriteBytesToFile(spool_path_, Bytes{1, 2, 3}));
  }
  // Releases what a test left behind. The printer is closed while the record it was opened on
  // still exists; tests that close it themselves set the handle to null first.
  void TearDown() override {
    FreeJobStrings(&strings_);
    if (printer_ != nullptr) SpoolerClosePrinter(printer_);
    printer_ = nullptr;
    g_module_path_override = ModulePathOverride{};
    g_record = nullptr;
  }

  // Runs LaunchJob on the program name followed by ARGS.
  int Launch(std::vector<std::string> args, StatusCode* status) {
    // The program name goes in before any pointer is taken, because inserting moves the strings
    // and would leave earlier pointers dangling.
    args.insert(args.begin(), "zedron");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    // The closing null is not counted: argc comes from args, so four arguments give an argc of 5.
    argv.push_back(nullptr);
    bool printed = false;
    return LaunchJob(static_cast<int>(args.size()), argv.data(), &services_, &strings_, &printer_,
                     &printed, status);
  }
  // Writes into the spool file's folder, where the bare name "job01.nam" given on the command line
  // is looked up.
  void WriteNameFile(const std::string& name) {
    ASSERT_TRUE(WriteBytesToFile(dir_.File("job01.nam"), Bytes(name.begin(), name.end())));
  }

  // Must stay declared before spool_path_, whose initializer calls it; members are initialized in
  // declaration order.
  TempDir dir_;
  std::string spool_path_ = dir_.File("job01.spl");
  LaunchRecord record_;
  const LaunchServices services_ = {.open_printer = OpenTestPrinter, .send_job = SendTestJob};
  JobStrings strings_;
  PrinterChannel printer_ = nullptr;
};

// Argument 5 is the delete choice when it begins with Y or N and the
// datatype otherwise; argument 6 keeps the spool file only when it begins
// with N.
TEST_F(LaunchJobTest, DecidesTheDatatypeAndTheDeleteChoice) {
  // Only the first letter decides. "NT EMF 1.008" begins with N, so it counts as the choice to
  // keep the file and the datatype stays RAW; in "yellow", "N" the Y settles it and argument 6 is
  // not consulted.
  struct {
    std::vector<std::string> more;  // arguments 5 and on
    const char* datatype;
    int32_t delete_after;
  } const cases[] = {
      {{}, "RAW", 1},
      {{"y"}, "RAW", 1},
      {{"Y", "n"}, "RAW", 1},
      {{"yellow", "N"}, "RAW", 1},
      {{"n"}, "RAW", 0},
      {{"N", "y"}, "RAW", 0},
      {{"NT EMF 1.008"}, "RAW", 0},
      {{"nonsense", "y"}, "RAW", 0},
      {{""}, "RAW", 1},
      {{"", "n"}, "RAW", 0},
      {{"", "No"}, "RAW", 0},
      {{"", "y"}, "RAW", 1},
      {{"", ""}, "RAW", 1},
      {{"TEXT"}, "TEXT", 1},
      {{"TEXT", "n"}, "TEXT", 0},
      {{"TEXT", "N"}, "TEXT", 0},
      {{"TEXT", "0"}, "TEXT", 1},
      {{"TEXT", "Y"}, "TEXT", 1},
      {{"TEXT", ""}, "TEXT", 1},
      {{"application/octet-stream", "nope", "ignored", "n"}, "application/octet-stream", 0},
      {{"RAW", "x", "n"}, "RAW", 1},
  };
  for (const auto& c : cases) {
    std::string label = c.more.empty() ? "(four arguments)" : c.more[0];
    // Assigning in place keeps g_record pointing at the same object while clearing what the
    // previous round recorded.
    record_ = LaunchRecord{};
    std::vector<std::string> args = {spool_path_, "job01.nam", "", "printer"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    StatusCode status = 1;
    EXPECT_EQ(Launch(args, &status), 1) << label;
    EXPECT_EQ(record_.printer.datatype, c.datatype) << label;
    EXPECT_EQ(record_.sent_delete_after, c.delete_after) << label;
    EXPECT_EQ(std::string(strings_.datatype), c.datatype) << label;
    // LaunchJob overwrites the string pointers without freeing them, so each round must release
    // its own or they leak.
    FreeJobStrings(&strings_);
    SpoolerClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// The printer is opened by name, the document is started with the name from
// the document-name file and the output file, and the send entry gets the
// spool path copy, the process's printer handle and a status of 0.
TEST_F(LaunchJobTest, StartsTheDocumentAndHandsTheJobToTheSendEntry) {
  WriteNameFile("Quarterly report");
  StatusCode status = 1;
  ASSERT_EQ(Launch({spool_path_, "job01.nam", dir_.File("out.prn"), "Office printer"}, &status), 1);
  EXPECT_EQ(status, 1);  // untouched on success
  EXPECT_EQ(record_.opened_names, std::vector<std::string>{"Office printer"});
  EXPECT_EQ(record_.printer.start_document_calls, 1);
  EXPECT_TRUE(record_.printer.document_named);
  EXPECT_EQ(record_.printer.document_name, "Quarterly report");
  EXPECT_EQ(record_.printer.output_file, dir_.File("out.prn"));
  EXPECT_EQ(record_.printer.datatype, "RAW");
  EXPECT_FALSE(Exists(dir_.File("job01.nam")));

  EXPECT_EQ(record_.send_calls, 1);
  EXPECT_EQ(record_.start_documents_before_send, 1);
  EXPECT_EQ(record_.sent_path, spool_path_);
  // The send entry gets the launcher's own copy, not the argv text.
  EXPECT_EQ(record_.sent_path_pointer, strings_.spool_path);
  EXPECT_EQ(record_.sent_printer, &printer_);
  // LaunchJob passes a local status that starts at 0, so the caller's 1 does not show through.
  EXPECT_EQ(record_.status_on_entry, 0);
  EXPECT_EQ(record_.printer.close_calls, 0);  // never closed by the launcher

  EXPECT_EQ(std::string(strings_.printer_name), "Office printer");
  EXPECT_EQ(std::string(strings_.document_name), "Quarterly report");
}

TEST_F(LaunchJobTest, DocumentWithoutANameFileHasNoName) {
  StatusCode status = 1;
  ASSERT_EQ(Launch({spool_path_, "job01.nam", "", "printer"}, &status), 1);
  EXPECT_FALSE(record_.printer.document_named);
  // A null name is a normal result here: LaunchJob's out-of-memory check covers the other four
  // texts but not this one.
  EXPECT_EQ(strings_.document_name, nullptr);
  // An empty argument 3 is an empty text, not an absent one.
  ASSERT_NE(strings_.output_file, nullptr);
  EXPECT_STREQ(strings_.output_file, "");
}

TEST_F(LaunchJobTest, FewerThanFourArgumentsDoNothing) {
  WriteNameFile("Quarterly report");
  // These give argc 1 to 4, all stopped by the first check in LaunchJob, before any text is
  // copied; so the rounds need no release between them.
  const std::vector<std::string> cases[] = {
      {}, {spool_path_}, {spool_path_, "job01.nam"}, {spool_path_, "job01.nam", ""}};
  for (const auto& args : cases) {
    StatusCode status = 1;
    EXPECT_EQ(Launch(args, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(record_.opened_names.empty());
    EXPECT_EQ(record_.send_calls, 0);
    EXPECT_TRUE(Exists(dir_.File("job01.nam")));
    EXPECT_EQ(strings_.spool_path, nullptr);
  }
}

// The document-name file is already gone when the printer fails to open;
// nothing else happens then.
TEST_F(LaunchJobTest, PrinterThatCannotBeOpenedGivesStatus10) {
  WriteNameFile("Quarterly report");
  record_.fail_open = true;
  StatusCode status = 1;
  EXPECT_EQ(Launch({spool_path_, "job01.nam", "", "missing"}, &status), 0);
  EXPECT_EQ(status, 10);
  // The name file is read and deleted while the texts are gathered, which comes before the open.
  EXPECT_FALSE(Exists(dir_.File("job01.nam")));
  EXPECT_TRUE(Exists(spool_path_));
  EXPECT_EQ(record_.printer.start_document_calls, 0);
  EXPECT_EQ(record_.send_calls, 0);
}

TEST_F(LaunchJobTest, DocumentThatCannotBeStartedGivesStatus11) {
  record_.printer.fail_start_document = true;
  StatusCode status = 1;
  EXPECT_EQ(Launch({spool_path_, "job01.nam", "", "printer"}, &status), 0);
  EXPECT_EQ(status, 11);
  EXPECT_EQ(record_.send_calls, 0);
  // LaunchJob returns without closing; RunLauncher does that in the program, and TearDown does it
  // here.
  EXPECT_EQ(record_.printer.close_calls, 0);  // the printer stays open
  EXPECT_NE(printer_, nullptr);
}

TEST_F(LaunchJobTest, FailedSendGivesTheSendEntrysStatus) {
  struct {
    bool sets_status;
    int32_t send_status;
    // In the last row the send fails without setting a status, so LaunchJob's initial 0 replaces
    // the caller's 1.
    StatusCode expected;
  } const cases[] = {{true, 6, 6}, {true, 65535, 65535}, {false, 0, 0}};
  for (const auto& c : cases) {
    record_ = LaunchRecord{};
    record_.send_result = 0;
    record_.send_sets_status = c.sets_status;
    record_.send_status = c.send_status;
    StatusCode status = 1;
    EXPECT_EQ(Launch({spool_path_, "job01.nam", "", "printer"}, &status), 0);
    EXPECT_EQ(status, c.expected);
    FreeJobStrings(&strings_);
    SpoolerClosePrinter(printer_);
    printer_ = nullptr;
  }
}

TEST(SpoolFileNamePart, IsWhatFollowsTheDirectory) {
  // The result points into the argument itself: "C:" is 2 characters and "\Spool\" is 7, so it
  // starts at offset 9.
  EXPECT_STREQ(SpoolFileNamePart("C:\\Spool\\job01.spl"), "job01.spl");
  EXPECT_STREQ(SpoolFileNamePart("/var/spool/job01.spl"), "job01.spl");
  EXPECT_STREQ(SpoolFileNamePart("job01.spl"), "job01.spl");
  EXPECT_STREQ(SpoolFileNamePart("C:job01.spl"), "job01.spl");
  // With nothing after the directory the result is the terminating null character, an empty text
  // rather than a null pointer.
  EXPECT_STREQ(SpoolFileNamePart("/var/spool/"), "");
}

// The entry point shows the message of a failure once, releases the texts
// and returns the exit status: 0 when the job was printed, also when the
// send failed after that (the spool file not deleted), 1 otherwise.
TEST_F(LaunchJobTest, EntryPointShowsTheFailureAndReturnsTheExitStatus) {
  struct {
    std::vector<std::string> args;
    bool fail_open;
    int send_result;
    bool printed;
    std::vector<std::string> texts;
    int exit_status;
  } const cases[] = {
      {{"zedron", spool_path_, "job01.nam"}, false, 1, false, {"Too few"}, 1},
      {{"zedron"}, false, 1, false, {"Too few"}, 1},
      {{"zedron", spool_path_, "job01.nam", "", "printer"}, true, 1, false, {"No printer"}, 1},
      {{"zedron", spool_path_, "job01.nam", "", "printer"}, false, 0, false, {"Bad data"}, 1},
      {{"zedron", spool_path_, "job01.nam", "", "printer"}, false, 1, true, {}, 0},
      {{"zedron", spool_path_, "job01.nam", "", "printer"}, false, 0, true, {"Bad data"}, 0},
  };
  // The language of the messages follows the locale, so it is fixed for the [ENGLISH] texts from
  // SetUp to be the ones shown.
  ScopedLocale locale("C");
  for (const auto& c : cases) {
    record_ = LaunchRecord{};
    record_.fail_open = c.fail_open;
    record_.send_result = c.send_result;
    record_.send_printed = c.printed;
    // Set in the successful row too, where no box may appear: RunLauncher shows a status only when
    // LaunchJob returns 0.
    record_.send_sets_status = true;
    record_.send_status = 6;
    g_message_box_capture.boxes.clear();
    std::vector<std::string> args = c.args;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // RunLauncher frees its own strings and closes its own printer, so the fixture's stay null and
    // this loop has nothing to release.
    EXPECT_EQ(RunLauncher(static_cast<int>(args.size()), argv.data(), &services_), c.exit_status);
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : g_message_box_capture.boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
