// SPDX-License-Identifier: Apache-2.0
// zedron under hostile command lines, files and environments. Every run ends
// with exit status 1, never by a signal or a hang; a job that cannot be sent
// ends with the message of its status on standard error, and one that can
// still be sent is sent silently; nothing but the spool file and the
// document-name file is ever deleted.
//
// Each test runs a copy of the built program, with its libraries and a
// message file of the test's own beside it, so that the message shown names
// the status exactly ("status a").
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/file_helpers.h"
#include "testing/program_runner.h"
#include "testing/scoped_locale.h"
#include "testing/spool_builder.h"

namespace {

// The line that follows the message when the command line is too short.
constexpr char kUsageLine[] =
    "Usage: zedron SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER [DATATYPE|CHOICE [CHOICE]]\n";

namespace fs = std::filesystem;

// The message file of these tests: each text names its status.
constexpr char kMessages[] =
    "[ENGLISH]\n0=status 0\n1=status 1\n2=status 2\n3=status 3\n6=status 6\n8=status 8\n"
    "a=status a\nb=status b\nffff=status ffff\n"
    "[JAPANESE]\n0=ja 0\n1=ja 1\n2=ja 2\n3=ja 3\n6=ja 6\n8=ja 8\na=ja a\nb=ja b\n";
constexpr char kEnglishFallback[] = "An unknown error occurred.";
// "原因不明のエラーが発生しました" in code page 932, as the program keeps it.
constexpr char kJapaneseFallbackCp932[] =
    "\x8C\xB4\x88\xF6\x95\x73\x96\xBE\x82\xCC\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6"
    "\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
constexpr int kTimeoutSeconds = 30;

// The failure message as the program shows it on standard error.
std::string MessageBox(const std::string& text) { return "Error\n" + text + "\n"; }
// The same where the texts are Japanese: the caption "エラー" in the
// character set CODESET.
std::string JapaneseMessageBox(const std::string& text, const char* codeset = "UTF-8") {
  return ConvertText("エラー", "UTF-8", codeset) + "\n" + text + "\n";
}
std::string StatusMessage(const std::string& key) { return MessageBox("status " + key); }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A job that the program can send, and what the printer then receives.
Bytes SmallJob() {
  SpoolBuilder job;
  job.JobStart().Byte('o', 1).PageSettings({}).Data('h', 10, 0x55).End().EndOfJob();
  return job.bytes;
}

Bytes SmallJobOutput() {
  SpoolBuilder out;
  out.JobStart().Byte('c', 1).Word('t', 0).Word('s', 0).Byte('o', 1);
  out.Byte('d', 1).Byte('u', 0).Byte('v', 0).Byte('F', 0).Byte('K', 0).Byte('L', 0);
  out.PageSettings({}).Record('C', {}).Record('p', {}).Data('h', 10, 0x55).End();
  out.Record('D', {}).EndOfJob();
  return out.bytes;
}

struct HostileProgram : testing::Test {
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zedron-hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    program_dir = root + "/program";
    work = root + "/work";
    fs::create_directories(program_dir);
    fs::create_directories(work);
    for (const char* name : {"zedron", "libdelvorak.so.1", "libspooler.so.1"}) {
      std::error_code error;
      fs::copy_file(BuiltFile(name), program_dir + "/" + name, error);
      ASSERT_FALSE(error) << name << ": " << error.message();
    }
    program = program_dir + "/zedron";
    ASSERT_EQ(SetMode(program, 0755), 1);
    ASSERT_TRUE(WriteText(messages(), kMessages));
    spool = work + "/job.spl";
    output = work + "/out.prn";
    printer = "file:" + output;
  }
  void TearDown() override {
    std::error_code ignored;
    SetMode(messages(), 0644);
    fs::remove_all(root, ignored);
  }

  std::string messages() const { return program_dir + "/QKT_UMPD.ini"; }

  bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytesToFile(path, Bytes(text.begin(), text.end()));
  }

  // Runs the program in the work folder. As a driver does, a document-name
  // file job.nam is put beside the spool file when a run names it and none
  // is there (a test that puts its own there keeps it).
  ProgramRun Run(const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {"LANG=C"}) {
    std::string name_file = work + "/job.nam";
    std::error_code error;
    if (args.size() > 1 && args[1] == "job.nam" &&
        !fs::exists(fs::symlink_status(name_file, error))) {
      WriteText(name_file, "Job");
    }
    return RunProgram(program, args, work, env, kTimeoutSeconds);
  }

  // The run ended normally with exit status 1 and, last on standard error,
  // the message of status KEY.
  void ExpectFailure(const ProgramRun& run, const std::string& key) {
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_TRUE(EndsWith(run.err, StatusMessage(key))) << run.err;
  }

  // The report of a spool file that is not there.
  std::string MissingSpoolReport() const {
    return "zedron: " + spool + ": No such file or directory\n";
  }

  // The run ended normally with exit status 1 and showed, after the report of
  // the missing spool file, TEXT alone.
  void ExpectFailureText(const ProgramRun& run, const std::string& text) {
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.err, MissingSpoolReport() + MessageBox(text));
  }

  // The run sent the small job to the file printer without a word.
  void ExpectSent(const ProgramRun& run) {
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(output), SmallJobOutput());
    EXPECT_FALSE(Exists(spool));
  }

  std::string root;
  std::string program_dir;
  std::string program;
  std::string work;
  std::string spool;
  std::string output;
  std::string printer;
};

TEST_F(HostileProgram, FewArgumentsShowStatus1) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"job.spl"}, {"job.spl", "job.nam", "out.prn"}}) {
    SCOPED_TRACE(std::to_string(args.size()) + " arguments");
    ProgramRun run = Run(args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "zedron: " + std::to_string(args.size()) +
                           (args.size() == 1 ? " argument" : " arguments") +
                           " given, 4 needed: SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER (zedron "
                           "--help says more)\n" +
                           StatusMessage("1") + kUsageLine);
  }
}

TEST_F(HostileProgram, EmptyAndLongArgumentsFailWithTheirStatus) {
  const std::string long_name(5000, 'x');
  const std::string long_path = work + "/" + std::string(4000, 'd') + "/" + long_name;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* key;
  };
  const Case cases[] = {
      // An empty spool path is a file that is not there.
      {"EmptySpoolPath", {"", "", "", printer, "y"}, "1"},
      {"EmptyPrinterName", {"", "", "", ""}, "a"},
      {"EmptyPrinterPath", {spool, "", "", "file:"}, "a"},
      // A path too long for the system cannot be opened, nor deleted: the
      // deletion fails with a cause of its own and leaves the status alone.
      {"LongSpoolPathDeleted", {long_path, "job.nam", "", printer, "y"}, "0"},
      {"LongSpoolPathKept", {long_path, "job.nam", "", printer, "n"}, "2"},
      {"LongSpoolNameDeleted", {work + "/" + long_name, "job.nam", "", printer, "y"}, "0"},
      {"LongOutputFile", {spool, "job.nam", long_path, printer, "y"}, "b"},
      {"LongFilePrinter", {spool, "job.nam", "", "file:" + long_path, "y"}, "a"},
      {"LongPrinterName", {spool, "job.nam", "", long_name, "y"}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
    ExpectFailure(Run(c.args), c.key);
    // The spool file is deleted only by a job that reached it.
    EXPECT_TRUE(Exists(spool));
  }
}

TEST_F(HostileProgram, LongDocumentNameArgumentAndDatatypeStillSend) {
  const std::string long_name(5000, 'x');
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{spool, long_name, "", printer, "y"},
        {spool, "job.nam", "", printer, long_name, "y"}}) {
    ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
    ExpectSent(Run(args));
  }
}

TEST_F(HostileProgram, OutputThatCannotTakeTheDocumentFailsWithoutWaiting) {
  // A FIFO that nobody reads cannot take a document: it is refused at the
  // start of the document, not waited for.
  const std::string fifo = work + "/out.fifo";
  ASSERT_EQ(MakeFifo(fifo), 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{spool, "job.nam", "", "file:" + fifo, "y"},
        {spool, "job.nam", fifo, printer, "y"}}) {
    ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
    ExpectFailure(Run(args), "b");
    EXPECT_TRUE(Exists(spool));
    EXPECT_TRUE(Exists(fifo));
  }

  // A device that refuses every write: the job fails as it is written, and
  // the spool file, which was to be deleted, is deleted all the same.
  ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
  ExpectFailure(Run({spool, "job.nam", "", "file:/dev/full", "y"}), "a");
  EXPECT_FALSE(Exists(spool));
  EXPECT_TRUE(Exists("/dev/full"));
}

TEST_F(HostileProgram, HostileDocumentNameFilesAreReadOrLeftAlone) {
  // Bytes of every value, several times over: the name ends at the first
  // zero byte.
  Bytes every_value;
  for (int round = 0; round < 4; round++) {
    for (int value = 0; value < 256; value++) every_value.push_back(static_cast<uint8_t>(value));
  }
  const std::string name_file = work + "/job.nam";
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case files[] = {
      {"Large", Bytes(6 * 1024 * 1024, 'n')},
      {"Empty", Bytes{}},
      {"EveryByteValue", every_value},
  };
  for (const Case& c : files) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
    ASSERT_TRUE(WriteBytesToFile(name_file, c.content));
    ExpectSent(Run({spool, "job.nam", "", printer, "y"}));
    EXPECT_FALSE(Exists(name_file));
  }

  // A name file that is no regular file is neither read nor deleted, and
  // never holds the program up.
  ASSERT_EQ(MakeFifo(name_file), 1);
  ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
  ExpectSent(Run({spool, "job.nam", "", printer, "y"}));
  EXPECT_TRUE(Exists(name_file));
  ASSERT_EQ(Remove(name_file), 1);

  fs::create_directory(name_file);
  ASSERT_TRUE(WriteBytesToFile(name_file + "/inside", {1}));
  ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
  ExpectSent(Run({spool, "job.nam", "", printer, "y"}));
  EXPECT_TRUE(Exists(name_file + "/inside"));
  fs::remove_all(name_file);

  ASSERT_EQ(MakeLink("/dev/zero", name_file), 1);
  ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
  ExpectSent(Run({spool, "job.nam", "", printer, "y"}));
  EXPECT_TRUE(Exists(name_file));
  EXPECT_TRUE(Exists("/dev/zero"));
}

TEST_F(HostileProgram, SpoolFileThatIsNoRegularFileIsRefusedAndKept) {
  // Each kind is offered with the delete choice y: it cannot be opened, and
  // the deletion refuses it (access denied, status 3).
  const std::string folder = work + "/folder.spl";
  fs::create_directory(folder);
  ASSERT_TRUE(WriteBytesToFile(folder + "/inside", {1}));
  const std::string fifo = work + "/fifo.spl";
  ASSERT_EQ(MakeFifo(fifo), 1);
  std::vector<std::string> kept = {folder, fifo};
  const struct {
    const char* link;
    std::string target;
  } links[] = {{"null.spl", "/dev/null"},
               {"zero.spl", "/dev/zero"},
               {"fifo-link.spl", fifo},
               {"folder-link.spl", folder}};
  for (const auto& link : links) {
    std::string path = work + "/" + link.link;
    ASSERT_EQ(MakeLink(link.target, path), 1);
    kept.push_back(path);
  }
  // A device node of the test's own, where the system lets it be made.
  const std::string device = work + "/device.spl";
  if (MakeNullDevice(device)) kept.push_back(device);

  for (const std::string& path : kept) {
    SCOPED_TRACE(path);
    ExpectFailure(Run({path, "job.nam", "", printer, "y"}), "3");
    for (const std::string& other : kept) EXPECT_TRUE(Exists(other)) << other;
    EXPECT_TRUE(Exists(folder + "/inside"));
  }
  EXPECT_TRUE(Exists("/dev/null"));
  EXPECT_TRUE(Exists("/dev/zero"));
}

TEST_F(HostileProgram, SpoolFileTooLargeToSizeFailsWithStatus3) {
  // Sizes and positions are 32-bit: a file of 2 GiB or more cannot be sized.
  // It is the spool file all the same, and is deleted as asked.
  ASSERT_EQ(MakeSparseFile(spool, 3LL << 30), 1);
  ExpectFailure(Run({spool, "job.nam", "", printer, "y"}), "3");
  EXPECT_FALSE(Exists(spool));
}

TEST_F(HostileProgram, SpoolPathThatIsALinkDeletesTheLinkOnly) {
  const std::string target = work + "/elsewhere.spl";
  ASSERT_TRUE(WriteBytesToFile(target, SmallJob()));
  ASSERT_EQ(MakeLink(target, spool), 1);
  ExpectSent(Run({spool, "job.nam", "", printer, "y"}));
  EXPECT_EQ(ReadFileBytes(target), SmallJob());
}

TEST_F(HostileProgram, DevicesNamedDirectlyAreRefused) {
  // Named directly, the system's devices are offered only with the delete
  // choice n: the file cannot be opened (status 2) and nothing is deleted.
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(device);
    ProgramRun run = Run({device, "zedron-hostile-absent.nam", "", printer, "n"});
    ExpectFailure(run, "2");
    // The name file is looked for beside the device, and is not there.
    EXPECT_EQ(run.err,
              "zedron: note: no document-name file /dev/zedron-hostile-absent.nam (it is "
              "looked for in the spool file's folder)\nZEDRON.exe\n" +
                  std::string(device) + "\nThis file isn't deleted.\n" + "zedron: " + device +
                  ": not a regular file\n" + StatusMessage("2"));
    EXPECT_TRUE(Exists(device));
  }
}

TEST_F(HostileProgram, SpoolFileLockedByAnotherProcessIsNeitherSentNorDeleted) {
  ASSERT_TRUE(WriteBytesToFile(spool, SmallJob()));
  int holder = HoldLock(spool);
  ASSERT_GE(holder, 0);
  // The open fails as a sharing violation, and so does the deletion, whose
  // cause the system does not map: the status stays 0.
  ExpectFailure(Run({spool, "job.nam", "", printer, "y"}), "0");
  ReleaseLock(holder);
  EXPECT_EQ(ReadFileBytes(spool), SmallJob());
}

TEST_F(HostileProgram, HostileMessageFilesGiveTheFallbackOrTheirText) {
  // The spool file is missing and is to be deleted: status 1.
  const std::vector<std::string> args = {spool, "job.nam", "", printer, "y"};

  ASSERT_EQ(Remove(messages()), 1);
  ExpectFailureText(Run(args), kEnglishFallback);

  fs::create_directory(messages());
  ExpectFailureText(Run(args), kEnglishFallback);
  fs::remove_all(messages());

  ASSERT_EQ(MakeFifo(messages()), 1);
  ExpectFailureText(Run(args), kEnglishFallback);
  ASSERT_EQ(Remove(messages()), 1);

  ASSERT_EQ(MakeLink("/dev/zero", messages()), 1);
  ExpectFailureText(Run(args), kEnglishFallback);
  ASSERT_EQ(Remove(messages()), 1);

  // Unreadable: the fallback, unless the tests run with the power to read
  // it anyway.
  ASSERT_TRUE(WriteText(messages(), kMessages));
  ASSERT_EQ(SetMode(messages(), 0), 1);
  bool readable = CanRead(messages());
  ExpectFailureText(Run(args), readable ? "status 1" : kEnglishFallback);
  ASSERT_EQ(SetMode(messages(), 0644), 1);

  // Huge: several MiB of comments and of a line without end before the
  // section.
  std::string huge;
  for (int line = 0; line < 100000; line++) huge += "; filler line of the message file\n";
  huge += "junk=" + std::string(3 * 1024 * 1024, 'j') + "\n";
  huge += kMessages;
  ASSERT_TRUE(WriteText(messages(), huge));
  ExpectFailureText(Run(args), "status 1");

  // A value over 1024 bytes is cut to fit the text buffer with its end.
  std::string value(3000, 'v');
  ASSERT_TRUE(WriteText(messages(), "[ENGLISH]\n1=" + value + "\n"));
  ExpectFailureText(Run(args), std::string(1023, 'v'));

  // Not text: bytes of every value, zero bytes among them.
  std::string binary;
  for (int round = 0; round < 64; round++) {
    for (int byte = 0; byte < 256; byte++) binary += static_cast<char>((byte * 37 + round) & 0xFF);
  }
  ASSERT_TRUE(WriteText(messages(), binary));
  ProgramRun run = Run(args);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.err.rfind(MissingSpoolReport() + "Error\n", 0), 0u) << run.err;

  // A value that looks like a format is shown as it stands.
  ASSERT_TRUE(WriteText(messages(), "[ENGLISH]\n1=%s%n%x%99999999d\n"));
  ExpectFailureText(Run(args), "%s%n%x%99999999d");

  // A value that is not text passes through as it is.
  std::string odd_value;
  for (int byte = 1; byte < 256; byte++) {
    if (byte != '\n' && byte != '\r') odd_value += static_cast<char>(byte);
  }
  ASSERT_TRUE(WriteText(messages(), "[ENGLISH]\n1=x" + odd_value + "x\n"));
  ExpectFailureText(Run(args), "x" + odd_value + "x");
}

TEST_F(HostileProgram, OddLocalesChooseTheirLanguage) {
  const std::vector<std::string> args = {spool, "job.nam", "", printer, "y"};
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string box;
  };
  // Japanese texts come with the Japanese caption, in UTF-8 where the C
  // locale's character set cannot hold it.
  const Case cases[] = {
      {"BareJapanese", {"LANG=ja"}, JapaneseMessageBox("ja 1")},
      {"JapaneseMessagesEucJp", {"LC_MESSAGES=ja_JP.EUC-JP"}, JapaneseMessageBox("ja 1")},
      // Another language shows the English text: a failure is always stated.
      {"BogusLocale", {"LC_ALL=xx_YY.bogus"}, MessageBox("status 1")},
      {"LongOtherLanguage", {"LANG=" + std::string(5000, 'q')}, MessageBox("status 1")},
      {"LongEnglish", {"LANG=en_" + std::string(5000, 'Q')}, MessageBox("status 1")},
      {"EmptyLocale", {"LC_ALL=", "LC_MESSAGES=", "LANG="}, MessageBox("status 1")},
      {"NoEnvironment", {}, MessageBox("status 1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = Run(args, c.env);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.err, MissingSpoolReport() + c.box);
  }

  // Without a message file the Japanese fallback is shown in the character
  // set of the locale in effect, whatever its name says: EUC-JP for ja_JP
  // where that locale is EUC-JP, and UTF-8 where the locale is not there
  // and the C locale stands.
  ASSERT_EQ(Remove(messages()), 1);
  const std::string cp932 = kJapaneseFallbackCp932;
  std::string locales = TestLocalePath("ja_JP", "EUC-JP", "ja_JP.EUC-JP");
  TestLocalePath("ja_JP", "EUC-JP", "ja_JP");
  // The C library keeps the search path that LOCPATH gives it for good; the
  // leak checker of a sanitized build is told so.
  std::string suppressions = root + "/lsan.supp";
  ASSERT_TRUE(WriteText(suppressions, "leak:__argz_add_sep\n"));
  std::string lsan = "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions;
  std::string utf8 = ConvertCp932(cp932, "UTF-8");
  std::string euc_jp = ConvertCp932(cp932, "EUC-JP");
  ASSERT_FALSE(utf8.empty());
  ASSERT_FALSE(euc_jp.empty());
  const Case fallbacks[] = {
      {"BareJapanese", {"LANG=ja"}, JapaneseMessageBox(utf8)},
      {"EucJp",
       {"LANG=ja_JP.EUC-JP", "LOCPATH=" + locales, lsan},
       JapaneseMessageBox(euc_jp, "EUC-JP")},
      {"EucJpNamedWithoutItsSet",
       {"LANG=ja_JP", "LOCPATH=" + locales, lsan},
       JapaneseMessageBox(euc_jp, "EUC-JP")},
      {"EucJpNotThere", {"LANG=ja_JP.EUC-JP"}, JapaneseMessageBox(utf8)},
      {"BogusCharset", {"LC_ALL=ja_JP.bogus-charset"}, JapaneseMessageBox(utf8)},
  };
  for (const Case& c : fallbacks) {
    SCOPED_TRACE(c.name);
    ProgramRun run = Run(args, c.env);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    // The system's reason for the missing spool file is in the locale's
    // language too.
    std::string report = "zedron: " + spool + ": ";
    EXPECT_EQ(run.err.rfind(report, 0), 0u) << run.err;
    EXPECT_TRUE(EndsWith(run.err, "\n" + c.box)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
  }
}

}  // namespace
