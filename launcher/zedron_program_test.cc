// SPDX-License-Identifier: Apache-2.0
// The built zedron program, run as a user runs it: a spool file, a
// document-name file and a file printer in a folder of the test's own, and
// the environment given explicitly.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "examples/typical_job.h"
#include "testing/file_helpers.h"
#include "testing/message_texts.h"
#include "testing/program_runner.h"
#include "testing/scoped_locale.h"
#include "testing/spool_builder.h"

namespace {

// The line that follows the message when the command line is too short.
constexpr char kUsageLine[] =
    "Usage: zedron SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER [DATATYPE|CHOICE [CHOICE]]\n";

// The failure message as the program shows it on standard error.
std::string MessageBox(const std::string& text) { return "Error\n" + text + "\n"; }
// The reason line that stands before the message when GIVEN arguments are
// too few.
std::string TooFew(int given) {
  return "zedron: " + std::to_string(given) + (given == 1 ? " argument" : " arguments") +
         " given, 4 needed: SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER (zedron --help says more)\n";
}
// The same where the texts are Japanese.
std::string JapaneseMessageBox(const std::string& text) { return "エラー\n" + text + "\n"; }
// The notice that the spool file PATH stays.
std::string KeepNotice(const std::string& path) {
  return "ZEDRON.exe\n" + path + "\nThis file isn't deleted.\n";
}

void Append(Bytes* bytes, const Bytes& more) {
  bytes->insert(bytes->end(), more.begin(), more.end());
}

// What the printer receives for the typical job: the prefix; the rebuilt
// header with one copy asked of the device; two collated copies of the two
// pages, the second page preceded by its change of a; the end-of-job marker;
// the trailer.
Bytes ExpectedTypicalOutput(const TypicalJob& job) {
  const PageSettingValues& p = job.first_page;
  auto low = [](uint16_t value) { return static_cast<uint8_t>(value & 0xFF); };
  auto high = [](uint16_t value) { return static_cast<uint8_t>(value >> 8); };
  Bytes out = job.prefix;
  Append(&out, {0x1B, 0x27, 0x31, 0x1B, 0x02, 0x00, 'c',  2,   0x1B, 0x03,
                0x00, 't',  0,    0,    0x1B, 0x03, 0x00, 's', 1,    0});
  Append(&out, {0x1B, 0x02, 0x00, 'o', 1});
  Append(&out, {0x1B, 0x02, 0x00, 'd', 3, 0x1B, 0x02, 0x00, 'u', 0,
                0x1B, 0x02, 0x00, 'v', 4, 0x1B, 0x02, 0x00, 'F', 5});
  Append(&out, {0x1B, 0x02, 0x00, 'K', 6, 0x1B, 0x02, 0x00, 'L', 7});
  const Bytes setup = {0x1B,      0x02, 0x00, 'j',  p.j,  0x1B,     0x03,      0x00, 'a',  low(p.a),
                       high(p.a), 0x1B, 0x03, 0x00, 'b',  low(p.b), high(p.b), 0x1B, 0x02, 0x00,
                       'k',       p.k,  0x1B, 0x02, 0x00, 'l',      p.l,       0x1B, 0x02, 0x00,
                       'M',       p.M,  0x1B, 0x02, 0x00, 'm',      p.m};
  EXPECT_EQ(setup.size(), 37u);
  for (int copy = 0; copy < 2; copy++) {
    Append(&out, setup);
    Append(&out, {0x1B, 0x01, 0x00, 'C'});
    Append(&out, {0x1B, 0x01, 0x00, 'p'});
    Append(&out, job.page_data[0]);
    Append(&out, {0x1B, 0x03, 0x00, 'a', low(job.second_page_a), high(job.second_page_a)});
    Append(&out, {0x1B, 0x01, 0x00, 'p'});
    Append(&out, job.page_data[1]);
    Append(&out, {0x1B, 0x01, 0x00, 'D'});
  }
  Append(&out, {0x1B, 0x00, 0x00});
  Append(&out, job.trailer);
  return out;
}

class ZedronProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zedron-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    spool_ = File("job01.spl");
    name_file_ = File("job01.nam");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  void WriteSpool(const Bytes& bytes) { ASSERT_TRUE(WriteBytesToFile(spool_, bytes)); }
  void WriteNameFile(const std::string& name) {
    ASSERT_TRUE(WriteBytesToFile(name_file_, Bytes(name.begin(), name.end())));
  }
  // Runs the program in the test's folder. As a driver does, a
  // document-name file job01.nam is put beside the spool file when a run
  // names it and none is there (a test that puts its own there keeps it).
  ProgramRun Run(const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {"LANG=C"}) {
    std::error_code error;
    if (args.size() > 1 && args[1] == "job01.nam" &&
        !std::filesystem::exists(std::filesystem::symlink_status(name_file_, error))) {
      WriteNameFile("Job");
    }
    return RunProgram(BuiltFile("zedron"), args, dir_, env);
  }

  std::string dir_;
  std::string spool_;
  std::string name_file_;
};

TEST_F(ZedronProgramTest, FewerThanFourArgumentsTouchNothing) {
  WriteSpool(MakeTypicalJob().spool);
  WriteNameFile("Report");
  const std::vector<std::string> cases[] = {{}, {spool_}, {spool_, "job01.nam", File("out.prn")}};
  for (const auto& args : cases) {
    ProgramRun run = Run(args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              TooFew(static_cast<int>(args.size())) + MessageBox(kEnglishStatus1) + kUsageLine);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Exists(spool_));
    EXPECT_TRUE(Exists(name_file_));
    EXPECT_FALSE(Exists(File("out.prn")));
  }
}

// The message's language is the locale's: Japanese, or English for any
// other language; too few arguments add the usage line.
TEST_F(ZedronProgramTest, MessageFollowsTheLocale) {
  struct {
    std::vector<std::string> env;
    std::string err;
  } const cases[] = {
      {{"LANG=C"}, TooFew(2) + MessageBox(kEnglishStatus1) + kUsageLine},
      {{}, TooFew(2) + MessageBox(kEnglishStatus1) + kUsageLine},
      {{"LANG=en_US.UTF-8"}, TooFew(2) + MessageBox(kEnglishStatus1) + kUsageLine},
      {{"LANG=ja_JP.UTF-8"}, TooFew(2) + JapaneseMessageBox(kJapaneseStatus1) + kUsageLine},
      {{"LANG=C", "LC_ALL=ja_JP.UTF-8"},
       TooFew(2) + JapaneseMessageBox(kJapaneseStatus1) + kUsageLine},
      {{"LANG=de_DE.UTF-8"}, TooFew(2) + MessageBox(kEnglishStatus1) + kUsageLine},
      {{"LANG=fr_FR.UTF-8"}, TooFew(2) + MessageBox(kEnglishStatus1) + kUsageLine},
  };
  for (const auto& c : cases) {
    ProgramRun run = Run({"only", "two"}, c.env);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err) << (c.env.empty() ? "(no locale)" : c.env.back());
  }
}

// In an EUC-JP locale the Japanese caption and message come out in EUC-JP,
// converted from the UTF-8 message file, among the locale's other text.
TEST_F(ZedronProgramTest, JapaneseMessageIsInTheLocalesCharacterSet) {
  std::string locales = TestLocalePath("ja_JP", "EUC-JP", "ja_JP.EUC-JP");
  {
    ScopedCtype usable("ja_JP.EUC-JP", locales.c_str());
    if (!usable.active) GTEST_SKIP() << "no EUC-JP locale could be built here (localedef)";
  }
  ProgramRun run = Run({"only", "two"}, {"LOCPATH=" + locales, "LANG=ja_JP.EUC-JP"});
  EXPECT_EQ(run.exit_status, 1);
  std::string expected = ConvertText(JapaneseMessageBox(kJapaneseStatus1), "UTF-8", "EUC-JP");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(run.err, TooFew(2) + expected + kUsageLine);
}

// Started through a symbolic link, the program still reads the message file
// beside its real executable.
TEST_F(ZedronProgramTest, MessageFileIsFoundBesideTheRealExecutable) {
  ASSERT_EQ(MakeLink(BuiltFile("zedron"), File("zedron")), 1);
  std::string decoy = "[ENGLISH]\n1=Decoy\n";
  ASSERT_TRUE(WriteBytesToFile(File("QKT_UMPD.ini"), Bytes(decoy.begin(), decoy.end())));
  ProgramRun run = RunProgram(File("zedron"), {}, dir_, {"LANG=C"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, TooFew(0) + MessageBox(kEnglishStatus1) + kUsageLine);
}

// A printer that cannot be opened gives status 10, a document that cannot be
// started status 11; the document-name file is gone by then, the spool file
// is left alone.
TEST_F(ZedronProgramTest, PrinterFailuresLeaveTheSpoolFile) {
  struct {
    std::string output_file;
    std::string printer;
    std::string err;
  } const cases[] = {
      {"", "file:",
       "zedron: file: names no file: the printer file:PATH writes the document to PATH\n" +
           MessageBox(kEnglishStatus10)},
      // A path given as the printer is told to be written with file:PATH.
      {"", "./out.prn",
       "zedron: \"./out.prn\" is a path, not a printer name: a file is written with "
       "file:./out.prn\n" +
           MessageBox(kEnglishStatus10)},
      {"", File("out.prn"),
       "zedron: \"" + File("out.prn") +
           "\" is a path, not a printer name: a file is written with file:" + File("out.prn") +
           "\n" + MessageBox(kEnglishStatus10)},
      {"", "file:" + File("missing/out.prn"),
       "zedron: " + File("missing/out.prn") + ": No such file or directory\n" +
           MessageBox(kEnglishStatus10)},
      {"", "file:" + dir_, "zedron: " + dir_ + ": Is a directory\n" + MessageBox(kEnglishStatus10)},
      {File("missing/out.prn"), "file:OUT",
       "zedron: " + File("missing/out.prn") + ": No such file or directory\n" +
           MessageBox(kEnglishStatus11)},
  };
  for (const auto& c : cases) {
    WriteSpool(MakeTypicalJob().spool);
    WriteNameFile("Report");
    ProgramRun run = Run({spool_, "job01.nam", c.output_file, c.printer, "y"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err) << c.printer;
    EXPECT_FALSE(Exists(name_file_)) << c.printer;
    EXPECT_EQ(ReadFileBytes(spool_), MakeTypicalJob().spool) << c.printer;
  }
}

// The CUPS printer is a module that the program loads only for a CUPS
// destination: without it, a file printer still works, and a queue fails
// with status 10 and a line that names the missing module.
TEST_F(ZedronProgramTest, CupsPrinterModuleIsLoadedOnlyForACupsDestination) {
  ASSERT_TRUE(std::filesystem::create_directory(File("bin")));
  for (const char* name : {"zedron", "libdelvorak.so.1", "libspooler.so.1", "QKT_UMPD.ini"}) {
    std::error_code error;
    std::filesystem::copy(BuiltFile(name), File("bin/") + name, error);
    ASSERT_FALSE(error) << name;
  }
  TypicalJob job = MakeTypicalJob();
  WriteSpool(job.spool);
  WriteNameFile("Report");
  ProgramRun sent = RunProgram(File("bin/zedron"), {spool_, "job01.nam", "", "file:out.prn", "n"},
                               dir_, {"LANG=C"});
  EXPECT_EQ(sent.exit_status, 0);
  EXPECT_EQ(ReadFileBytes(File("out.prn")), ExpectedTypicalOutput(job));

  WriteNameFile("Report");
  ProgramRun queued =
      RunProgram(File("bin/zedron"), {spool_, "job01.nam", "", "office", "n"}, dir_, {"LANG=C"});
  EXPECT_EQ(queued.exit_status, 1);
  EXPECT_EQ(queued.err,
            "zedron: CUPS: cannot load the CUPS printer: " + File("bin/zedron-printers/cups.so") +
                ": cannot open shared object file: No such file or directory\n" +
                MessageBox(kEnglishStatus10));
  EXPECT_EQ(ReadFileBytes(spool_), job.spool);
}

TEST_F(ZedronProgramTest, DocumentNameFileIsReadAndDeleted) {
  WriteSpool(MakeTypicalJob().spool);
  WriteNameFile("Quarterly report");
  ProgramRun run = Run({spool_, "job01.nam", "", "file:OUT", "y"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(Exists(name_file_));
}

// The end-to-end runs below go through the send entry.

// Arguments after the sixth are ignored: the job is sent as with six, and a
// note says so.
TEST_F(ZedronProgramTest, ArgumentsAfterTheSixthAreNotedAndIgnored) {
  TypicalJob job = MakeTypicalJob();
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"extra"}, std::vector<std::string>{"--force", "again"}}) {
    WriteSpool(job.spool);
    std::vector<std::string> args = {spool_, "job01.nam", "", "file:OUT", "RAW", "y"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramRun run = Run(args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "zedron: arguments after the sixth are ignored\n");
    EXPECT_EQ(ReadFileBytes(File("OUT")), ExpectedTypicalOutput(job));
    EXPECT_FALSE(Exists(spool_));
  }
}

TEST_F(ZedronProgramTest, TypicalJobReachesThePrinterByteForByte) {
  TypicalJob job = MakeTypicalJob();
  WriteSpool(job.spool);
  WriteNameFile("Quarterly report");
  ProgramRun run = Run({spool_, "job01.nam", "", "file:OUT"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(File("OUT")), ExpectedTypicalOutput(job));
  EXPECT_FALSE(Exists(spool_));
  EXPECT_FALSE(Exists(name_file_));
}

// The delete choice of arguments 5 and 6: a kept spool file is announced
// before the job is sent; the job itself is the same either way.
TEST_F(ZedronProgramTest, DeleteChoiceKeepsOrDeletesTheSpoolFile) {
  struct {
    std::vector<std::string> more;
    bool kept;
  } const cases[] = {
      {{}, false},          {{"y"}, false},        {{"Y", "n"}, false},   {{"n"}, true},
      {{"N", "y"}, true},   {{"", "n"}, true},     {{"", "y"}, false},    {{"RAW"}, false},
      {{"RAW", "n"}, true}, {{"RAW", "0"}, false}, {{"TEXT", "N"}, true}, {{"no"}, true},
  };
  TypicalJob job = MakeTypicalJob();
  for (const auto& c : cases) {
    std::string label = c.more.empty() ? "(four arguments)"
                                       : c.more[0] + "|" + (c.more.size() > 1 ? c.more[1] : "");
    WriteSpool(job.spool);
    std::vector<std::string> args = {spool_, "job01.nam", "", "file:OUT"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ProgramRun run = Run(args);
    EXPECT_EQ(run.exit_status, 0) << label;
    EXPECT_EQ(run.err, c.kept ? KeepNotice(spool_) : "") << label;
    EXPECT_EQ(Exists(spool_), c.kept) << label;
    EXPECT_EQ(ReadFileBytes(File("OUT")), ExpectedTypicalOutput(job)) << label;
  }
}

// A spool file that is not there: to be deleted, it ends with status 1 (not
// found at deletion); to be kept, the notice comes first and then status 2.
// Nothing reaches the printer.
TEST_F(ZedronProgramTest, MissingSpoolFileIsReported) {
  struct {
    const char* choice;
    std::string err;
  } const cases[] = {
      {"y", "zedron: " + File("absent.spl") + ": No such file or directory\n" +
                MessageBox(kEnglishStatus1)},
      {"n", KeepNotice(File("absent.spl")) + "zedron: " + File("absent.spl") +
                ": No such file or directory\n" + MessageBox(kEnglishStatus2)},
  };
  for (const auto& c : cases) {
    ProgramRun run = Run({File("absent.spl"), "job01.nam", "", "file:OUT", c.choice});
    EXPECT_EQ(run.exit_status, 1) << c.choice;
    EXPECT_EQ(run.err, c.err) << c.choice;
    EXPECT_EQ(ReadFileBytes(File("OUT")), Bytes{}) << c.choice;
  }
}

// A spool file of 2 GiB or more (sparse here) is not sent: the reason line
// says it is too large, with its size, and the status is 3; the file is
// deleted as after any failed job that was to be deleted.
TEST_F(ZedronProgramTest, SpoolFileTooLargeToSendIsTold) {
  for (off_t size : {off_t{0x80000000LL}, off_t{0x100000003LL}}) {
    SCOPED_TRACE(size);
    WriteSpool(MakeTypicalJob().spool);
    ASSERT_EQ(truncate(spool_.c_str(), size), 0);
    ProgramRun run = Run({spool_, "job01.nam", "", "file:OUT", "y"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "zedron: " + spool_ + ": too large to send (" + std::to_string(size) +
                           " bytes; a spool file may hold at most 2147483647)\n" +
                           MessageBox(kEnglishStatus3));
    EXPECT_FALSE(Exists(spool_));
    EXPECT_FALSE(Exists(File("OUT")));
  }
}

TEST_F(ZedronProgramTest, MalformedSpoolFileGivesStatus6AndIsDeleted) {
  SpoolBuilder job;
  job.JobStart().Byte('c', 1).Raw(Bytes{0x00, 0x02, 0x00, 'd', 1}).Data('h', 4).End().EndOfJob();
  WriteSpool(job.bytes);
  ProgramRun run = Run({spool_, "job01.nam", "", "file:OUT", "y"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "zedron: " + spool_ +
                         ": bad escape byte 0x00 at offset 8 (a record begins with 0x1B)\n" +
                         MessageBox(kEnglishStatus6));
  EXPECT_FALSE(Exists(spool_));
  EXPECT_FALSE(Exists(File("OUT")));
}

// A failure that comes from the spool file's content is told on the line
// before the message: the spool file, and what is wrong where. The message
// and the status stay those of the failure.
TEST_F(ZedronProgramTest, FormatFailureIsToldBeforeTheMessage) {
  Bytes typical = MakeTypicalJob().spool;
  ASSERT_EQ(typical.size(), 252u);
  Bytes flipped = typical;
  flipped[27] ^= 0xFF;
  struct {
    const char* name;
    Bytes bytes;
    std::string reason;
    const char* message;
  } const cases[] = {
      {"empty file", {}, "not a spool file: no job-start marker", kEnglishStatus3},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a spool file: no job-start marker",
       kEnglishStatus3},
      {"cut before the marker", Bytes(typical.begin(), typical.begin() + 20),
       "not a spool file: no job-start marker", kEnglishStatus3},
      {"cut at 150 bytes", Bytes(typical.begin(), typical.begin() + 150),
       "record 'h' at offset 142, length 17, runs past the end of the file (150 bytes)",
       kEnglishStatus6},
      {"a flipped length byte", flipped,
       "record 'c' at offset 25, length 65282, runs past the end of the file (252 bytes)",
       kEnglishStatus6},
  };
  for (const auto& c : cases) {
    WriteSpool(c.bytes);
    ProgramRun run = Run({spool_, "", "", "file:OUT", "y"});
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.err, "zedron: " + spool_ + ": " + c.reason + "\n" + MessageBox(c.message))
        << c.name;
    EXPECT_FALSE(Exists(spool_)) << c.name;
  }
}

// A job that reached the printer whole exits 0 when the spool file cannot be
// deleted afterwards (a folder that the user may not change): the message
// and its reason are still shown, and a script does not send it again.
TEST_F(ZedronProgramTest, PrintedJobExitsZeroWhenTheSpoolFileCannotBeDeleted) {
  ASSERT_EQ(SetMode(dir_, 0755), 1);
  ASSERT_TRUE(std::filesystem::create_directory(File("ro")));
  ASSERT_TRUE(std::filesystem::create_directory(File("out")));
  ASSERT_EQ(SetMode(File("out"), 0777), 1);
  TypicalJob job = MakeTypicalJob();
  ASSERT_TRUE(WriteBytesToFile(File("ro/job.spl"), job.spool));
  ASSERT_EQ(SetMode(File("ro"), 0555), 1);
  // Root may delete anything: the program runs as nobody then.
  std::string program = BuiltFile("zedron");
  std::vector<std::string> args = {"ro/job.spl", "", "", "file:" + File("out/job.prn")};
  if (geteuid() == 0) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  ProgramRun run = RunProgram(program, args, dir_, {"LANG=C"});
  SetMode(File("ro"), 0755);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "zedron: ro/job.spl: Permission denied\n" + MessageBox(kEnglishStatus3));
  EXPECT_EQ(ReadFileBytes(File("out/job.prn")), ExpectedTypicalOutput(job));
  EXPECT_TRUE(Exists(File("ro/job.spl")));
}

// The document-name file is looked for in the spool file's folder; a name
// given that is not found there is told with the path that was looked for,
// and the job goes on.
TEST_F(ZedronProgramTest, DocumentNameFileNotFoundIsNoted) {
  ASSERT_TRUE(std::filesystem::create_directory(File("spools")));
  TypicalJob job = MakeTypicalJob();
  ASSERT_TRUE(WriteBytesToFile(File("spools/a.spl"), job.spool));
  ASSERT_TRUE(WriteBytesToFile(File("spools/t.nam"), Bytes{'T'}));
  ProgramRun run = Run({"spools/a.spl", "spools/t.nam", "", "file:OUT"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err,
            "zedron: note: no document-name file spools/spools/t.nam (it is looked for in the "
            "spool file's folder)\n");
  EXPECT_TRUE(Exists(File("spools/t.nam")));
  EXPECT_EQ(ReadFileBytes(File("OUT")), ExpectedTypicalOutput(job));

  // No name given: nothing to tell.
  ASSERT_TRUE(WriteBytesToFile(File("spools/a.spl"), job.spool));
  ProgramRun unnamed = Run({"spools/a.spl", "", "", "file:OUT"});
  EXPECT_EQ(unnamed.exit_status, 0);
  EXPECT_EQ(unnamed.err, "");
}

// An output file that takes no bytes: the first write, the prefix, fails with
// status 11, and the spool file is deleted as asked.
TEST_F(ZedronProgramTest, OutputFileThatCannotBeWrittenGivesStatus11) {
  WriteSpool(MakeTypicalJob().spool);
  ProgramRun run = Run({spool_, "job01.nam", "/dev/full", "file:OUT", "y"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "zedron: /dev/full: No space left on device\n" + MessageBox(kEnglishStatus11));
  EXPECT_FALSE(Exists(spool_));
  EXPECT_FALSE(Exists(File("OUT")));
}

// A spool file that is a folder cannot be opened as one: the reason is told
// before the message, and a folder is never deleted.
TEST_F(ZedronProgramTest, SpoolFileThatIsAFolderIsReported) {
  std::string folder = File("folder.spl");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  struct {
    const char* choice;
    std::string err;
  } const cases[] = {
      {"y", "zedron: " + folder + ": Is a directory\nzedron: " + folder + ": Is a directory\n" +
                MessageBox(kEnglishStatus3)},
      {"n", KeepNotice(folder) + "zedron: " + folder + ": Is a directory\n" +
                MessageBox(kEnglishStatus2)},
  };
  for (const auto& c : cases) {
    ProgramRun run = Run({folder, "job01.nam", "", "file:OUT", c.choice});
    EXPECT_EQ(run.exit_status, 1) << c.choice;
    EXPECT_EQ(run.err, c.err) << c.choice;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << c.choice;
  }
}

// The spool file's folder is split by characters of the locale: in UTF-8 the
// bytes 0x81 and 0x9C of "ぜ" take no separator with them, and in the C
// locale that an uninstalled locale falls back to every byte stands alone.
// The name file beside the spool file is read and deleted; one of the same
// name in the folder above is left alone.
TEST_F(ZedronProgramTest, SpoolFileInAFolderWithAMultibyteName) {
  std::string folder = File("ぜ");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::string spool = folder + "/job.spl";
  TypicalJob job = MakeTypicalJob();
  for (const char* lang : {"LANG=C.UTF-8", "LANG=en_US.UTF-8", "LANG=C"}) {
    ASSERT_TRUE(WriteBytesToFile(spool, job.spool));
    ASSERT_TRUE(WriteBytesToFile(folder + "/job.nam", Bytes{'R', 'e', 'p', 'o', 'r', 't'}));
    ASSERT_TRUE(WriteBytesToFile(File("job.nam"), Bytes{'O', 't', 'h', 'e', 'r'}));
    ProgramRun run = Run({spool, "job.nam", "", "file:OUT", "y"}, {lang});
    EXPECT_EQ(run.err, "") << lang;
    EXPECT_FALSE(Exists(folder + "/job.nam")) << lang;
    EXPECT_EQ(ReadFileBytes(File("job.nam")), (Bytes{'O', 't', 'h', 'e', 'r'})) << lang;
    EXPECT_FALSE(Exists(spool)) << lang;
    EXPECT_EQ(ReadFileBytes(File("OUT")), ExpectedTypicalOutput(job)) << lang;
  }
}

// "--help" and "--version" alone print the usage text or the version on
// standard output and exit with 0; beside other arguments they are
// arguments like any other.
TEST_F(ZedronProgramTest, HelpAndVersionAloneExitWith0) {
  ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind(kUsageLine, 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status: 0 when the job reached the printer whole"),
            std::string::npos);
  EXPECT_NE(help.out.find("also when the spool file could not be deleted afterwards"),
            std::string::npos);
  EXPECT_NE(help.out.find("a file in SPOOL_FILE's folder"), std::string::npos);
  EXPECT_NE(help.out.find("a note then says which path was looked for"), std::string::npos);
  EXPECT_NE(help.out.find("also deleted after a job that failed once it was opened"),
            std::string::npos);
  // It ends with two examples: a CUPS queue, and a file that keeps the spool
  // file.
  EXPECT_NE(help.out.find("\nExamples:\n  zedron job.spl job.nam \"\" office-laser "),
            std::string::npos);
  EXPECT_NE(help.out.find("  zedron job.spl job.nam \"\" file:out.prn n    write the job to "
                          "out.prn, keep job.spl\n"),
            std::string::npos);
  EXPECT_EQ(help.out.back(), '\n');
  EXPECT_EQ(help.out.rfind("keep job.spl\n"), help.out.size() - 13);
  EXPECT_EQ(help.err, "");

  ProgramRun version = Run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, std::string("zedron ") + ZEDRON_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  ProgramRun both = Run({"--help", "--version"});
  EXPECT_EQ(both.exit_status, 1);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err, TooFew(2) + MessageBox(kEnglishStatus1) + kUsageLine);
}

// A job that fails leaves an existing output file exactly as it was, whether
// it is the printer's file or the output-file argument, and leaves no
// temporary file behind: a missing spool file, a damaged job, and a write
// that the file system refuses (a file size limit of 0).
TEST_F(ZedronProgramTest, FailedJobLeavesTheOutputFileAsItWas) {
  const std::string old_text = "the previous document";
  const Bytes old(old_text.begin(), old_text.end());
  SpoolBuilder damaged;
  damaged.JobStart()
      .Byte('c', 1)
      .Raw(Bytes{0x00, 0x02, 0x00, 'd', 1})
      .Data('h', 4)
      .End()
      .EndOfJob();
  struct {
    const char* label;
    bool spool;
    Bytes bytes;
    bool size_limit;
    std::string err_end;
  } const cases[] = {
      {"missing spool file", false, {}, false, MessageBox(kEnglishStatus1)},
      {"damaged job", true, damaged.bytes, false, MessageBox(kEnglishStatus6)},
      {"refused write", true, MakeTypicalJob().spool, true, MessageBox(kEnglishStatus11)},
  };
  for (const auto& c : cases) {
    for (bool as_output_file : {false, true}) {
      std::string label = std::string(c.label) + (as_output_file ? " (output file)" : "");
      std::filesystem::remove(spool_);
      if (c.spool) WriteSpool(c.bytes);
      ASSERT_TRUE(WriteBytesToFile(File("OUT"), old));
      std::vector<std::string> args = {spool_, "job01.nam", as_output_file ? File("OUT") : "",
                                       as_output_file ? "file:OTHER" : "file:OUT", "y"};
      ProgramRun run;
      if (c.size_limit) {
        // Through a shell that ignores SIGXFSZ, so that the write fails.
        args.insert(args.begin(),
                    {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", BuiltFile("zedron")});
        run = RunProgram("/bin/sh", args, dir_, {"LANG=C"});
      } else {
        run = Run(args);
      }
      EXPECT_EQ(run.exit_status, 1) << label;
      EXPECT_TRUE(run.err.size() >= c.err_end.size() &&
                  run.err.compare(run.err.size() - c.err_end.size(), c.err_end.size(), c.err_end) ==
                      0)
          << label << ": " << run.err;
      EXPECT_EQ(ReadFileBytes(File("OUT")), old) << label;
      EXPECT_FALSE(Exists(File("OTHER"))) << label;
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(names, std::vector<std::string>{"OUT"}) << label;
    }
  }
}

// A job too large for the pipe, sent to a FIFO whose reader never reads:
// SIGTERM ends the blocked send within a few seconds, with the message of
// status 10, exit status 1, and the spool file kept despite the delete
// choice.
TEST_F(ZedronProgramTest, SignalEndsASendBlockedOnAFifo) {
  SpoolBuilder job;
  job.JobStart().Byte('o', 1).PageSettings({});
  for (int record = 0; record < 20; record++) job.Data('h', 60000);
  job.End().EndOfJob();
  WriteSpool(job.bytes);
  std::string fifo = File("printer.fifo");
  ASSERT_EQ(MakeFifo(fifo), 1);
  int reader = OpenIdleReader(fifo);
  ASSERT_GE(reader, 0);

  // Signalled once the pipe is full: it has stopped filling.
  int last = -1;
  int still = 0;
  auto blocked = [&] {
    int queued = QueuedBytes(reader);
    still = queued > 0 && queued == last ? still + 1 : 0;
    last = queued;
    return still >= 4;
  };
  WriteNameFile("Report");
  double seconds = -1;
  ProgramRun run =
      RunProgramAndTerminate(BuiltFile("zedron"), {spool_, "job01.nam", "", "file:" + fifo, "y"},
                             dir_, {"LANG=C"}, blocked, &seconds);
  CloseReader(reader);
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 5);
  EXPECT_EQ(run.exit_status, 1);
  // What was interrupted is named: the send to the printer, not the call on
  // whatever file it happened to be.
  EXPECT_EQ(run.err, "zedron: the send to the printer file:" + fifo + " was interrupted\n" +
                         MessageBox(kEnglishStatus10));
  EXPECT_EQ(ReadFileBytes(spool_), job.bytes);
}

// A job of four pages of 1 MiB each, sent to a FIFO that is read only after
// a second and then with a pause after each MiB, so that the send runs for
// a few seconds. Standard error on a terminal shows the progress
// line, redrawn in place and cleared at the end; on a pipe nothing but what
// a send always says.
TEST_F(ZedronProgramTest, ProgressLineOnlyOnATerminal) {
  SpoolBuilder job;
  job.JobStart().Byte('o', 1);
  for (int page = 0; page < 4; page++) {
    job.PageSettings({});
    for (int record = 0; record < 16; record++) job.Data('h', 65536 - 1 - 3);
    job.Data('h', 16 * 4);
    job.End();
  }
  job.EndOfJob();
  std::string fifo = File("printer.fifo");
  ASSERT_EQ(MakeFifo(fifo), 1);

  for (bool terminal : {true, false}) {
    WriteSpool(job.bytes);
    WriteNameFile("Report");
    int reader = OpenIdleReader(fifo);
    ASSERT_GE(reader, 0);
    size_t received = 0;
    auto read_slowly = [&] {
      usleep(1200 * 1000);
      std::vector<char> piece(512 * 1024);
      for (;;) {
        pollfd ready = {reader, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return;
        ssize_t got = read(reader, piece.data(), piece.size());
        if (got < 0 && errno == EAGAIN) continue;
        if (got <= 0) return;
        if ((received + static_cast<size_t>(got)) >> 20 != received >> 20) usleep(300 * 1000);
        received += static_cast<size_t>(got);
      }
    };
    ProgramRun run =
        RunProgramWithStderr(BuiltFile("zedron"), {spool_, "job01.nam", "", "file:" + fifo, "y"},
                             {"LANG=C"}, terminal, read_slowly);
    CloseReader(reader);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_GT(received, 4u << 20);
    if (!terminal) {
      EXPECT_EQ(run.err, "");
      continue;
    }

    // Every drawing starts with a carriage return and gives the same total;
    // the last one is blanked with spaces and the cursor left at the start:
    // "\rLINE\rLINE  \r      \r".
    std::vector<std::string> parts(1);
    for (char byte : run.err) {
      if (byte == '\r') {
        parts.emplace_back();
      } else {
        parts.back() += byte;
      }
    }
    ASSERT_GE(parts.size(), 5u) << run.err;
    EXPECT_EQ(parts.front(), "");
    EXPECT_EQ(parts.back(), "");
    const std::string& blank = parts[parts.size() - 2];
    EXPECT_TRUE(!blank.empty() && blank.find_first_not_of(' ') == std::string::npos) << run.err;
    std::vector<std::string> drawn;
    for (size_t i = 1; i + 2 < parts.size(); i++) {
      std::string line = parts[i].substr(0, parts[i].find_last_not_of(' ') + 1);
      size_t of = line.find(" of 4.0 MiB (");
      EXPECT_NE(of, std::string::npos) << line;
      EXPECT_NE(line.find("%), "), std::string::npos) << line;
      EXPECT_NE(line.find(" of 4 pages, "), std::string::npos) << line;
      EXPECT_EQ(line.substr(line.size() - 2), "/s") << line;
      drawn.push_back(line.substr(0, of));
    }
    EXPECT_GE(drawn.size(), 2u) << run.err;
    EXPECT_NE(drawn.front(), drawn.back());
  }
}

// The README's example files: examples/typical.spl is the typical job and
// examples/typical.prn the bytes that the printer receives for it, which the
// install test checks an installed program against.
TEST_F(ZedronProgramTest, ExampleFilesAreTheTypicalJobAndItsOutput) {
  TypicalJob job = MakeTypicalJob();
  EXPECT_EQ(ReadFileBytes(std::string(ZEDRON_SOURCE_DIR) + "/examples/typical.spl"), job.spool);
  EXPECT_EQ(ReadFileBytes(std::string(ZEDRON_SOURCE_DIR) + "/examples/typical.prn"),
            ExpectedTypicalOutput(job));
}

}  // namespace
