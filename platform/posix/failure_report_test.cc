// SPDX-License-Identifier: Apache-2.0
#include "platform/failure_report.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// What one report wrote to standard error.
template <typename Report>
std::string Captured(Report report) {
  ::testing::internal::CaptureStderr();
  report();
  return ::testing::internal::GetCapturedStderr();
}

class FailureReportTest : public ::testing::Test {
 protected:
  void TearDown() override { SpoolerSetReporter(nullptr, nullptr); }
};

TEST_F(FailureReportTest, WritesOneLineUnderTheProgramsName) {
  SpoolerSetReporter("zedron", nullptr);
  EXPECT_EQ(Captured([] { SpoolerReportFile("/srv/print/job.spl", ENOENT); }),
            "zedron: /srv/print/job.spl: No such file or directory\n");
  EXPECT_EQ(Captured([] { SpoolerReport("CUPS: job refused: not authorized"); }),
            "zedron: CUPS: job refused: not authorized\n");
}

// A CUPS filter puts its prefix before every line.
TEST_F(FailureReportTest, ThePrefixStandsBeforeEveryLine) {
  SpoolerSetReporter("qktfilter", "DEBUG: ");
  EXPECT_EQ(Captured([] { SpoolerReportFile("/tmp/out.prn", ENOSPC); }),
            "DEBUG: qktfilter: /tmp/out.prn: No space left on device\n");
}

// A path or reason with a line feed or another control byte stays on its
// line.
TEST_F(FailureReportTest, ControlBytesBecomeQuestionMarks) {
  SpoolerSetReporter("zedron", nullptr);
  EXPECT_EQ(Captured([] { SpoolerReportFile("/tmp/a\nb\tc\x7F", EISDIR); }),
            "zedron: /tmp/a?b?c?: Is a directory\n");
}

// Until the front end names the program, the process's own name stands.
TEST_F(FailureReportTest, WithoutSetUpTheProcessNameStands) {
  EXPECT_EQ(Captured([] { SpoolerReport("detail"); }),
            std::string(program_invocation_short_name) + ": detail\n");
}

// A queued job is told to the front end's notice, and to nobody without
// one: the library itself prints nothing.
std::string g_noted;
void NoteJob(const char* destination, int job) {
  g_noted += std::string(destination) + "-" + std::to_string(job) + ";";
}

TEST_F(FailureReportTest, QueuedJobsGoToTheFrontEndsNotice) {
  g_noted.clear();
  ::testing::internal::CaptureStdout();
  SpoolerNoteJob("office", 7);
  SpoolerSetJobNotice(NoteJob);
  SpoolerNoteJob("office", 8);
  SpoolerNoteJob(nullptr, 9);
  SpoolerSetJobNotice(nullptr);
  SpoolerNoteJob("office", 10);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g_noted, "office-8;-9;");
}

}  // namespace
