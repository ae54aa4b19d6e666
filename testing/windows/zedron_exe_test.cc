// SPDX-License-Identifier: Apache-2.0
// zedron.exe run as the Windows spooler's users run it, under Wine: the
// example job through a printer defined in the registry and through the
// output-file argument, and every failure that can be caused from outside,
// with the message boxes that the user sees and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/windows/program_fixture.h"
#include "testing/windows/windows_run.h"

namespace {

using ZedronExe = ProgramFixture;

// With four arguments the spool file and the document-name file are
// deleted, and the printer's port receives the job when its document ends.
TEST_F(ZedronExe, TypicalJobReachesTheRegistryPrinterByteForByte) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  ASSERT_TRUE(WriteFileBytes(name_file, "Report"));
  WindowsRun run = Run({spool, "job01.nam", "", printer});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0u) << run.err;
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{});
  EXPECT_EQ(ReadFileBytes(port), expected);
  EXPECT_FALSE(FileExists(spool));
  EXPECT_FALSE(FileExists(name_file));
}

// A non-empty third argument sends the document to that file instead of
// the printer's port.
TEST_F(ZedronExe, OutputFileArgumentReceivesTheJob) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  std::string output = File("out.prn");
  WindowsRun run = Run({spool, "job01.nam", output, printer, "RAW", "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0u) << run.err;
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{});
  EXPECT_EQ(ReadFileBytes(output), expected);
  EXPECT_EQ(ReadFileBytes(port), "");
  EXPECT_FALSE(FileExists(spool));
}

// A spool file to be kept is announced before it is opened, in a box
// captioned as the send entry's module; the job is then sent and the file
// stays as it was.
TEST_F(ZedronExe, KeptSpoolFileIsAnnouncedAndSent) {
  const std::vector<std::string> choices[] = {{"n"}, {"No"}, {"RAW", "n"}, {"", "N"}};
  for (const auto& choice : choices) {
    std::string label = choice.front() + "," + choice.back();
    std::vector<std::string> args = {spool, "job01.nam", File("out.prn"), printer};
    args.insert(args.end(), choice.begin(), choice.end());
    ASSERT_TRUE(WriteFileBytes(spool, typical));
    DeleteFileA(File("out.prn").c_str());
    WindowsRun run = Run(args);
    ASSERT_TRUE(run.finished) << label;
    EXPECT_EQ(run.exit_status, 0u) << label << run.err;
    EXPECT_EQ(run.boxes, std::vector<ShownBox>{KeepNotice(spool)}) << label;
    EXPECT_EQ(ReadFileBytes(spool), typical) << label;
    EXPECT_EQ(ReadFileBytes(File("out.prn")), expected) << label;
  }
}

// A spool file that is not there: to be deleted, it ends with status 1 (not
// found at deletion); to be kept, the notice comes first and then status 2.
// A missing folder is another error than a missing file when deleting
// (Windows' 3), which leaves the send status at 0. Nothing is printed.
TEST_F(ZedronExe, MissingSpoolFileIsReported) {
  std::string absent = File("absent.spl");
  std::string in_absent_folder = File("absent\\job.spl");
  struct {
    std::string path;
    const char* choice;
    std::vector<ShownBox> boxes;
  } const cases[] = {
      {absent, "y", {Failure(kEnglishStatus1)}},
      {absent, "n", {KeepNotice(absent), Failure(kEnglishStatus2)}},
      {in_absent_folder, "y", {Failure(kEnglishStatus0)}},
  };
  for (const auto& c : cases) {
    WindowsRun run = Run({c.path, "job01.nam", "", printer, c.choice});
    ASSERT_TRUE(run.finished) << c.path;
    EXPECT_EQ(run.exit_status, 1u) << c.path;
    EXPECT_EQ(run.boxes, c.boxes) << c.path << " " << c.choice;
    EXPECT_EQ(ReadFileBytes(port), "") << c.path;
  }
}

// A damaged spool file fails with its status; the document is abandoned,
// so nothing reaches the printer (its port file stays empty), and the
// spool file is deleted as asked.
TEST_F(ZedronExe, DamagedSpoolFileIsReportedAndNothingPrints) {
  struct {
    const char* label;
    Bytes bytes;
    const char* message;
  } const cases[] = {
      {"empty", "", kEnglishStatus3},
      {"no job-start marker", "Not a print job at all.\r\n", kEnglishStatus3},
      {"cut inside the first page", typical.substr(0, 150), kEnglishStatus6},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileBytes(spool, c.bytes));
    WindowsRun run = Run({spool, "job01.nam", "", printer, "y"});
    ASSERT_TRUE(run.finished) << c.label;
    EXPECT_EQ(run.exit_status, 1u) << c.label;
    EXPECT_EQ(run.boxes, std::vector<ShownBox>{Failure(c.message)}) << c.label;
    EXPECT_FALSE(FileExists(spool)) << c.label;
    EXPECT_EQ(ReadFileBytes(port), "") << c.label;
  }
}

// A spool file of 2 GiB or more (sparse) is not sent: the reason line says
// that it is too large, with its size, and status 3 is shown; the spool file
// is deleted as asked, and nothing reaches the printer.
TEST_F(ZedronExe, SpoolFileTooLargeToSendIsTold) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  HANDLE out = CreateFileA(spool.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end = {};
  end.QuadPart = 0x80000000LL;
  ASSERT_TRUE(SetFilePointerEx(out, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(out));
  CloseHandle(out);
  WindowsRun run = Run({spool, "job01.nam", "", printer, "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1u);
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{Failure(kEnglishStatus3)});
  EXPECT_NE(run.err.find("zedron: " + spool +
                         ": too large to send (2147483648 bytes; a spool file may hold at most "
                         "2147483647)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(FileExists(spool));
  EXPECT_EQ(ReadFileBytes(port), "");
}

// A printer that cannot be opened gives status 10: the document-name file
// is already read and deleted, the spool file is left as it was.
TEST_F(ZedronExe, UnknownPrinterLeavesTheSpoolFile) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  ASSERT_TRUE(WriteFileBytes(name_file, "Report"));
  WindowsRun run = Run({spool, "job01.nam", "", "zedron no such printer", "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1u);
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{Failure(kEnglishStatus10)});
  EXPECT_EQ(ReadFileBytes(spool), typical);
  EXPECT_FALSE(FileExists(name_file));
}

// Fewer than four arguments touch nothing and show the message for status 1.
TEST_F(ZedronExe, FewerThanFourArgumentsTouchNothing) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  ASSERT_TRUE(WriteFileBytes(name_file, "Report"));
  const std::vector<std::string> short_lines[] = {{}, {spool, "job01.nam", ""}};
  for (const auto& args : short_lines) {
    WindowsRun run = Run(args);
    ASSERT_TRUE(run.finished) << args.size();
    EXPECT_EQ(run.exit_status, 1u) << args.size();
    EXPECT_EQ(run.boxes, std::vector<ShownBox>{Failure(kEnglishStatus1)}) << args.size();
  }
  EXPECT_EQ(ReadFileBytes(spool), typical);
  EXPECT_TRUE(FileExists(name_file));
  EXPECT_EQ(ReadFileBytes(port), "");
}

// The spooler refuses an output file in a missing folder only when the
// document ends: the job, written whole, has then failed with status 10,
// and the spool file is deleted as asked.
TEST_F(ZedronExe, OutputFileThatCannotBeWrittenFailsTheJob) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  std::string output = File("absent\\out.prn");
  WindowsRun run = Run({spool, "job01.nam", output, printer, "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1u);
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{Failure(kEnglishStatus10)});
  EXPECT_FALSE(FileExists(output));
  EXPECT_EQ(ReadFileBytes(port), "");
  EXPECT_FALSE(FileExists(spool));
}

// A read-only spool file is printed whole but cannot be deleted (access
// denied): status 3 is shown, and the exit status says that the job reached
// the printer, so that no script sends it again.
TEST_F(ZedronExe, ReadOnlySpoolFileIsPrintedAndReported) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  ASSERT_TRUE(SetFileAttributesA(spool.c_str(), FILE_ATTRIBUTE_READONLY));
  WindowsRun run = Run({spool, "job01.nam", "", printer, "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0u) << run.err;
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{Failure(kEnglishStatus3)});
  EXPECT_EQ(ReadFileBytes(port), expected);
  EXPECT_EQ(ReadFileBytes(spool), typical);
}

// A spool file that another program holds without sharing can be neither
// opened nor deleted (a sharing violation, 32): to be deleted, the send
// status stays 0; to be kept, the notice comes first and then status 2.
// Nothing is printed and the file stays.
TEST_F(ZedronExe, SpoolFileHeldByAnotherProgramIsReported) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  HANDLE held = CreateFileA(spool.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  struct {
    const char* choice;
    std::vector<ShownBox> boxes;
  } const cases[] = {
      {"y", {Failure(kEnglishStatus0)}},
      {"n", {KeepNotice(spool), Failure(kEnglishStatus2)}},
  };
  for (const auto& c : cases) {
    WindowsRun run = Run({spool, "job01.nam", "", printer, c.choice});
    ASSERT_TRUE(run.finished) << c.choice;
    EXPECT_EQ(run.exit_status, 1u) << c.choice;
    EXPECT_EQ(run.boxes, c.boxes) << c.choice;
  }
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(spool), typical);
  EXPECT_EQ(ReadFileBytes(port), "");
}

}  // namespace
