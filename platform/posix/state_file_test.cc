// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/state_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A state file as PAPPL writes it, with two printers.
const char kWholeState[] =
    "DNSSDName zedron-printer-app\n"
    "UUID urn:uuid:8b63e5af-d4cd-3fbb-58a3-ec2908693be3\n"
    "<Printer driver=\"zedron\" id=\"2\" name=\"held\" uri=\"socket://127.0.0.1:9100\">\n"
    "DNSSDName held\n"
    "</Printer>\n"
    "<Printer driver=\"zedron\" id=\"1\" name=\"office\" uri=\"socket://127.0.0.1:9\">\n"
    "DNSSDName office\n"
    "</Printer>\n";

// Tries the two-printer sample complete, then cut at every length from 0 to one byte short, then
// small texts with wrong or no blocks.
TEST(StateFileTest, OnlyTheWholeFileIsWhole) {
  const std::string whole = kWholeState;
  EXPECT_TRUE(IsWholeState(whole, 2));
  EXPECT_TRUE(IsWholeState(whole, -1));
  EXPECT_FALSE(IsWholeState(whole, 3));
  // Every cut of it, as a full disk leaves it, is not; without the number
  // of printers, every cut but one just before a printer's block.
  for (size_t size = 0; size < whole.size(); size++) {
    const std::string cut = whole.substr(0, size);
    EXPECT_FALSE(IsWholeState(cut, 2)) << size << " bytes";
    // The rest of the sample starts with a printer block here, so the cut ends on a full line with
    // its blocks paired. That happens twice: before the first block, with no printers, and before
    // the second, with one. Neither has the 2 printers asked for above.
    const bool between_blocks =
        whole.compare(size, 9, "<Printer ") == 0 && cut.find("UUID ") != std::string::npos;
    EXPECT_EQ(IsWholeState(cut, -1), between_blocks) << size << " bytes";
  }
  // Nor is one whose printers' blocks do not pair.
  EXPECT_FALSE(
      IsWholeState("UUID x\n<Printer id=\"1\">\n<Printer id=\"2\">\n</Printer>\n"
                   "</Printer>\n",
                   -1));
  // The end mark comes first, so one block is closed while none is open; the equal totals at the
  // end do not save it.
  EXPECT_FALSE(IsWholeState("UUID x\n</Printer>\n<Printer id=\"1\">\n", -1));
  // A system without printers is whole as long as its UUID line is there.
  EXPECT_TRUE(IsWholeState("UUID x\n", 0));
}

// Gives each test a new folder of its own and a state path in it. The state file itself is not
// created, so a test that needs one writes it first.
class RepairStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (fs::temp_directory_path() / "zedron-state-test-XXXXXX").string();
    // mkdtemp puts the real name over the X's in the string itself, so path_ can be built only
    // afterwards.
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    path_ = folder_ + "/state";
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(folder_, ignored);
  }
  void Write(const std::string& path, const std::string& text) {
    // The stream is a temporary, flushed and closed at the end of this statement, so the bytes are
    // in the file before the next call reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string folder_;
  std::string path_;
};

// REPAIRED stays empty for a lost job, because its new line carries the current time and cannot be
// written down beforehand.
struct RepairCase {
  const char* name;
  std::string job;       // the Job line's options after "Job "
  bool document;         // the job's document is there
  std::string repaired;  // the Job line's options after the repair
  int requeued;          // jobs put back to pending
  bool lost;             // the job is listed as lost
};

// Every case is one job with id 3 in the block of printer 1. The first also has an escaped quote
// in its name, which must survive parsing and writing, and the three fields that a repair drops.
TEST_F(RepairStateFileTest, JobsLeftPrintingArePutBackOrAborted) {
  const std::string document = folder_ + "/p00001j000000003-job.prn";
  const RepairCase cases[] = {
      {"printing, document there",
       "created=\"10\" filename=\"" + document +
           "\" id=\"3\" imcompleted=\"2\" name=\"a \\\"b\\\"\" "
           "processing=\"11\" state=\"5\" state_reasons=\"64\" username=\"root\"",
       true,
       "created=\"10\" filename=\"" + document +
           "\" id=\"3\" name=\"a \\\"b\\\"\" state=\"3\" "
           "username=\"root\"",
       1, false},
      {"stopped, document there",
       "filename=\"" + document + "\" id=\"3\" name=\"a\" state=\"6\" username=\"root\"", true,
       "filename=\"" + document + "\" id=\"3\" name=\"a\" state=\"3\" username=\"root\"", 1, false},
      {"printing, document gone",
       "filename=\"" + document + "\" id=\"3\" name=\"a\" state=\"5\" username=\"root\"", false, "",
       0, true},
      {"held", "filename=\"" + document + "\" id=\"3\" name=\"a\" state=\"4\" username=\"root\"",
       true, "filename=\"" + document + "\" id=\"3\" name=\"a\" state=\"4\" username=\"root\"", 0,
       false},
      {"completed", "id=\"3\" name=\"a\" state=\"9\" username=\"root\"", false,
       "id=\"3\" name=\"a\" state=\"9\" username=\"root\"", 0, false},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the document of the case before, so that each case depends on its own flag alone.
    unlink(document.c_str());
    if (c.document) Write(document, "spool");
    const std::string before = std::string("UUID x\n<Printer id=\"1\" name=\"office\">\n") +
                               "Job " + c.job + "\n</Printer>\n";
    Write(path_, before);
    // Starts at -1, so that an expected 0 shows that the call set it.
    int requeued = -1;
    std::vector<LostJob> lost;
    std::string reason;
    ASSERT_EQ(RepairStateFile(path_, &requeued, &lost, &reason), 1) << reason;
    EXPECT_EQ(requeued, c.requeued);
    const std::string after = Read(path_);
    if (c.lost) {
      ASSERT_EQ(lost.size(), 1u);
      EXPECT_EQ(lost[0].printer_id, 1);
      EXPECT_EQ(lost[0].job_id, 3);
      // State 8 is IPP's aborted.
      EXPECT_NE(after.find("state=\"8\""), std::string::npos) << after;
      EXPECT_NE(after.find("completed=\""), std::string::npos) << after;
      EXPECT_EQ(after.find("processing="), std::string::npos) << after;
    } else {
      EXPECT_TRUE(lost.empty());
      // Compares the entire file, so the lines around the job must come through unchanged as well.
      EXPECT_EQ(after, std::string("UUID x\n<Printer id=\"1\" name=\"office\">\n") + "Job " +
                           c.repaired + "\n</Printer>\n");
    }
    // The temporary file must be gone whether the repair renamed it or had nothing to write.
    EXPECT_FALSE(fs::exists(path_ + ".new"));
  }
}

// path_ is never written here, so reading it fails with ENOENT, which counts as success.
TEST_F(RepairStateFileTest, NoStateFileIsNothingToRepair) {
  int requeued = -1;
  std::vector<LostJob> lost;
  std::string reason;
  EXPECT_EQ(RepairStateFile(path_, &requeued, &lost, &reason), 1);
  EXPECT_EQ(requeued, 0);
  EXPECT_TRUE(lost.empty());
  // The repair must not create an empty state file either.
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
