// SPDX-License-Identifier: Apache-2.0
// The built CUPS filter zedrontoraw, run as the print system runs it: the
// spool file named on the command line or coming on standard input, the
// rebuilt job on standard output, the print system's messages on standard
// error. What it writes is compared with what the zedron program sends a
// file printer for the same job.
//
// The tests whose names hold CupsQueue print through a queue made from the
// installed PPD on the private CUPS server that tools/cups-test.sh starts,
// named by the environment it sets (CUPS_SERVER, ZEDRON_CUPS_CLIENT_ROOT,
// ZEDRON_CUPS_FILTER_QUEUE, ZEDRON_CUPS_CAPTURE_DIR, ZEDRON_CUPS_PAGE_LOG).
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "examples/typical_job.h"
#include "testing/cups_captures.h"
#include "testing/message_texts.h"
#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "Usage: zedrontoraw job-id user title copies options [file]\n";

// The shape of a test job: the typical job's header and its pages, with the
// prefix, order, copy count, two-up, page count and first page's size
// chosen.
struct JobShape {
  // After the prefix signature; empty: none. A view of a string that outlives
  // the test rather than a string of its own, which GCC 12's optimizer takes
  // for uninitialized in the cases' temporaries.
  std::string_view prefix = "JOB PREFIX\r\n";
  uint16_t t = 0;
  uint16_t s = 1;
  uint8_t copies = 2;
  uint32_t first_page_bytes = 100;
  uint8_t u = 0;      // two-up when not 0
  uint8_t pages = 2;  // each after the first with a value of a of its own
};

Bytes BuildJob(const JobShape& shape) {
  SpoolBuilder builder;
  if (!shape.prefix.empty()) builder.Prefix(std::string(shape.prefix));
  builder.JobStart()
      .Byte('c', 2)
      .Word('t', shape.t)
      .Word('s', shape.s)
      .Byte('o', shape.copies)
      .Byte('d', 3)
      .Byte('u', shape.u)
      .Byte('v', 4)
      .Byte('F', 5)
      .Byte('K', 6)
      .Byte('L', 7)
      .PageSettings({9, 4800, 6600, 21, 130, 1, 2});
  for (uint32_t left = shape.first_page_bytes; left > 0;) {
    uint32_t piece = std::min<uint32_t>(left, 60000);
    builder.Data('h', piece);
    left -= piece;
  }
  builder.End();
  for (uint16_t page = 1; page < shape.pages; page++) {
    builder.Word('a', static_cast<uint16_t>(4800 + 100 * page)).Data('h', 20).End();
  }
  builder.EndOfJob().Raw("JOB TRAILER\r\n");
  return builder.bytes;
}

// A job whose body breaks the record format: a record runs past the file.
Bytes DamagedJob() {
  Bytes job = BuildJob({});
  job.resize(job.size() / 2);
  return job;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The "PAGE:" lines of a filter's messages.
std::vector<std::string> PageLines(const std::string& messages) {
  std::vector<std::string> pages;
  for (const std::string& line : Lines(messages)) {
    if (line.rfind("PAGE: ", 0) == 0) pages.push_back(line);
  }
  return pages;
}

// "PAGE: N 1" for each N of NUMBERS.
std::vector<std::string> PageLinesFor(const std::vector<int>& numbers) {
  std::vector<std::string> pages;
  for (int number : numbers) pages.push_back("PAGE: " + std::to_string(number) + " 1");
  return pages;
}

// Asserts that MESSAGES report one failure: a "DEBUG: " line, then the one
// "ERROR: " line, with TEXT, that ends them.
void ExpectFailureMessages(const std::string& messages, const std::string& text) {
  std::vector<std::string> lines = Lines(messages);
  ASSERT_GE(lines.size(), 2u) << messages;
  EXPECT_EQ(lines.back(), "ERROR: " + text);
  EXPECT_EQ(lines[lines.size() - 2].rfind("DEBUG: zedrontoraw: ", 0), 0u) << messages;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("ERROR:", 0) == 0; }),
            1);
}

// A folder of the test's own, removed at its end.
class TestFolder {
 public:
  TestFolder() {
    path_ = (fs::temp_directory_path() / "zedrontoraw-test-XXXXXX").string();
    if (mkdtemp(path_.data()) == nullptr) path_.clear();
    chmod(path_.c_str(), 0755);
  }
  ~TestFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What the zedron program sends a file printer for the spool file SPOOL.
Bytes FilePrinterBytes(const TestFolder& folder, const Bytes& spool) {
  std::string input = folder.File("reference.spl");
  std::string output = folder.File("reference.out");
  if (!WriteBytesToFile(input, spool)) return {};
  RunProgram(BuiltFile("zedron"), {input, "", "", "file:" + output, "N"}, folder.path(),
             {"LANG=C"});
  Bytes sent = ReadFileBytes(output);
  unlink(input.c_str());
  unlink(output.c_str());
  return sent;
}

class ZedrontorawProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_TRUE(fs::create_directory(Temp()));
    spool_ = folder_.File("job.spl");
  }

  std::string Temp() const { return folder_.File("tmp"); }
  bool TempIsEmpty() const { return fs::is_empty(Temp()); }

  // Runs the filter on the spool file PATH, or on standard input from
  // INPUT when PATH is empty, with the arguments COPIES and OPTIONS.
  ProgramRun RunFilter(const std::string& path, const std::string& input = "/dev/null",
                       const std::string& lang = "LANG=C", const std::string& copies = "1",
                       const std::string& options = "") {
    std::vector<std::string> args = {"7", "someone", "job title", copies, options};
    if (!path.empty()) args.push_back(path);
    return RunProgram(BuiltFile("zedrontoraw"), args, folder_.path(), {lang, "TMPDIR=" + Temp()},
                      60, input);
  }

  TestFolder folder_;
  std::string spool_;
};

struct SentJobCase {
  const char* label;
  JobShape shape;
  std::vector<int> pages;  // the page numbers in the order they go out
};

void PrintTo(const SentJobCase& job, std::ostream* out) { *out << job.label; }

class ZedrontorawSentJob : public ZedrontorawProgramTest,
                           public ::testing::WithParamInterface<SentJobCase> {};

TEST_P(ZedrontorawSentJob, WritesWhatTheFilePrinterReceives) {
  const SentJobCase& job = GetParam();
  Bytes spool = BuildJob(job.shape);
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  Bytes expected = FilePrinterBytes(folder_, spool);
  ASSERT_FALSE(expected.empty());

  for (bool from_input : {false, true}) {
    SCOPED_TRACE(from_input ? "standard input" : "file");
    ProgramRun run = from_input ? RunFilter("", spool_) : RunFilter(spool_);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == Text(expected)) << "the filter wrote other bytes";
    EXPECT_EQ(PageLines(run.err), PageLinesFor(job.pages));
    EXPECT_EQ(Lines(run.err).size(), job.pages.size()) << run.err;
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_EQ(ReadFileBytes(spool_), spool) << "the spool file was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ZedrontorawSentJob,
    ::testing::Values(SentJobCase{"ForwardCollated", {}, {1, 2, 1, 2}},
                      SentJobCase{"ForwardUncollated", {.s = 0}, {1, 1, 2, 2}},
                      SentJobCase{"ReverseCollated", {.t = 1}, {2, 1, 2, 1}},
                      SentJobCase{"ReverseUncollated", {.t = 1, .s = 0}, {2, 2, 1, 1}},
                      SentJobCase{"NoPrefix", {.prefix = ""}, {1, 2, 1, 2}},
                      SentJobCase{"LargePageThreeCopies",
                                  {.copies = 3, .first_page_bytes = 600 * 1024},
                                  {1, 2, 1, 2, 1, 2}},
                      SentJobCase{"PassThrough", {.s = 0x0101}, {}}),
    [](const ::testing::TestParamInfo<SentJobCase>& info) { return info.param.label; });

TEST_F(ZedrontorawProgramTest, TypicalJobMatchesTheExample) {
  Bytes spool = MakeTypicalJob().spool;
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  ProgramRun run = RunFilter(spool_);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.out == Text(FilePrinterBytes(folder_, spool)));
  EXPECT_EQ(PageLines(run.err), PageLinesFor({1, 2, 1, 2}));
}

struct BadInputCase {
  const char* label;
  Bytes spool;
  const char* message;
};

void PrintTo(const BadInputCase& bad, std::ostream* out) { *out << bad.label; }

class ZedrontorawBadInput : public ZedrontorawProgramTest,
                            public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(ZedrontorawBadInput, IsRefusedWithoutWritingAByte) {
  const BadInputCase& bad = GetParam();
  ASSERT_TRUE(WriteBytesToFile(spool_, bad.spool));
  for (bool from_input : {false, true}) {
    SCOPED_TRACE(from_input ? "standard input" : "file");
    ProgramRun run = from_input ? RunFilter("", spool_) : RunFilter(spool_);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out.size(), 0u);
    ExpectFailureMessages(run.err, bad.message);
    EXPECT_TRUE(PageLines(run.err).empty());
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_EQ(ReadFileBytes(spool_), bad.spool);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZedrontorawBadInput,
    ::testing::Values(
        BadInputCase{"Empty", {}, kEnglishStatus3},
        BadInputCase{"NotASpoolFile", SpoolBuilder().Raw("%!PS-Adobe-3.0\nshowpage\n").bytes,
                     kEnglishStatus3},
        BadInputCase{"PjlWithoutMarker",
                     SpoolBuilder().Prefix("-12345X@PJL JOB\r\n").Raw("data\r\n").bytes,
                     kEnglishStatus3},
        BadInputCase{"Damaged", DamagedJob(), kEnglishStatus6}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.label; });

// A failure that comes from the spool file's content is told in a DEBUG:
// line with the same reason as zedron gives: the file and what is wrong.
TEST_F(ZedrontorawProgramTest, FormatFailureIsToldWithItsReason) {
  Bytes typical = MakeTypicalJob().spool;
  struct {
    Bytes bytes;
    std::string reason;
    const char* message;
  } const cases[] = {
      {{}, "not a spool file: no job-start marker", kEnglishStatus3},
      {Bytes(typical.begin(), typical.begin() + 150),
       "record 'h' at offset 142, length 17, runs past the end of the file (150 bytes)",
       kEnglishStatus6},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytesToFile(spool_, c.bytes));
    ProgramRun run = RunFilter(spool_);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("DEBUG: zedrontoraw: " + spool_ + ": " + c.reason + "\n"),
              std::string::npos)
        << run.err;
    ExpectFailureMessages(run.err, c.message);
  }
}

TEST_F(ZedrontorawProgramTest, MissingFileIsReported) {
  ProgramRun run = RunFilter(folder_.File("missing.spl"));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.size(), 0u);
  EXPECT_NE(run.err.find("DEBUG: zedrontoraw: " + folder_.File("missing.spl") +
                         ": No such file or directory\n"),
            std::string::npos)
      << run.err;
  ExpectFailureMessages(run.err, kEnglishStatus2);
}

TEST_F(ZedrontorawProgramTest, MessageIsInTheJobsLanguage) {
  ASSERT_TRUE(WriteBytesToFile(spool_, {}));
  ProgramRun run = RunFilter(spool_, "/dev/null", "LANG=ja_JP.UTF-8");
  EXPECT_EQ(run.exit_status, 1);
  ExpectFailureMessages(run.err, kJapaneseStatus3);
}

// CUPS runs the filter through a link in its filter folder.
TEST_F(ZedrontorawProgramTest, MessageFileIsFoundThroughALink) {
  std::string link = folder_.File("zedrontoraw");
  ASSERT_EQ(symlink(BuiltFile("zedrontoraw").c_str(), link.c_str()), 0);
  ProgramRun run = RunProgram(link, {"7", "someone", "title", "1", "", folder_.File("missing")},
                              folder_.path(), {"LANG=C"});
  EXPECT_EQ(run.exit_status, 1);
  ExpectFailureMessages(run.err, kEnglishStatus2);
}

TEST_F(ZedrontorawProgramTest, WrongArgumentCountShowsUsage) {
  const std::vector<std::vector<std::string>> command_lines = {
      {}, {"7", "someone", "title", "1"}, {"7", "someone", "title", "1", "", "a.spl", "extra"}};
  for (const std::vector<std::string>& args : command_lines) {
    ProgramRun run = RunProgram(BuiltFile("zedrontoraw"), args, folder_.path(), {"LANG=C"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kUsage);
  }
}

// The "WARNING:" lines of a filter's messages.
std::vector<std::string> WarningLines(const std::string& messages) {
  std::vector<std::string> warnings;
  for (const std::string& line : Lines(messages)) {
    if (line.rfind("WARNING: ", 0) == 0) warnings.push_back(line);
  }
  return warnings;
}

constexpr char kNoCopiesWarning[] =
    "WARNING: The job asks for no copies: none of its pages is printed.";
constexpr char kPassThroughWarning[] =
    "WARNING: The job is sent as it stands: collate, outputorder and page-ranges do not apply "
    "to it.";

// A job run with COPIES and OPTIONS, and the job that sends the same without
// them.
struct OptionsCase {
  const char* label;
  JobShape shape;
  const char* copies;
  const char* options;
  JobShape same_as;
  std::vector<std::string> warnings;
};

void PrintTo(const OptionsCase& job, std::ostream* out) { *out << job.label; }

class ZedrontorawOptions : public ZedrontorawProgramTest,
                           public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(ZedrontorawOptions, SendWhatTheJobAskingForThemSends) {
  const OptionsCase& job = GetParam();
  Bytes reference = BuildJob(job.same_as);
  ASSERT_TRUE(WriteBytesToFile(spool_, reference));
  ProgramRun expected = RunFilter(spool_);
  ASSERT_EQ(expected.exit_status, 0) << expected.err;

  Bytes spool = BuildJob(job.shape);
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  ProgramRun run = RunFilter(spool_, "/dev/null", "LANG=C", job.copies, job.options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.size(), expected.out.size());
  EXPECT_TRUE(run.out == expected.out) << "the filter wrote other bytes";
  EXPECT_EQ(PageLines(run.err), PageLines(expected.err));
  EXPECT_EQ(WarningLines(run.err), job.warnings);
  EXPECT_EQ(ReadFileBytes(spool_), spool) << "the spool file was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ZedrontorawOptions,
    ::testing::Values(
        OptionsCase{"CopiesTimesOneForwardCollated", {.copies = 1}, "2", "", {.copies = 2}, {}},
        OptionsCase{"CopiesTimesOneReverseUncollated",
                    {.t = 1, .s = 0, .copies = 1},
                    "3",
                    "",
                    {.t = 1, .s = 0, .copies = 3},
                    {}},
        OptionsCase{"CopiesTimesThreeReverseCollated",
                    {.t = 1, .copies = 3},
                    "2",
                    "",
                    {.t = 1, .copies = 6},
                    {}},
        OptionsCase{"CopiesTimesTwoUp",
                    {.copies = 1, .u = 1, .pages = 3},
                    "2",
                    "",
                    {.copies = 2, .u = 1, .pages = 3},
                    {}},
        OptionsCase{
            "CopiesTimesZeroCollated", {.copies = 0}, "3", "", {.copies = 0}, {kNoCopiesWarning}},
        OptionsCase{"CopiesTimesZeroUncollated",
                    {.s = 0, .copies = 0},
                    "3",
                    "",
                    {.s = 0, .copies = 0},
                    {kNoCopiesWarning}},
        OptionsCase{"CollateFalse", {.copies = 3}, "1", "collate=false", {.s = 0, .copies = 3}, {}},
        OptionsCase{"CollateTrue", {.s = 0}, "1", "collate=true", {.s = 1}, {}},
        OptionsCase{"CollateTrueOnACollatedJob", {}, "1", "collate=true", {}, {}},
        OptionsCase{"CollateFalseTwoUp",
                    {.u = 1, .pages = 3},
                    "1",
                    "collate=false",
                    {.s = 0, .u = 1, .pages = 3},
                    {}},
        OptionsCase{"OutputOrderReverse", {}, "1", "outputorder=reverse", {.t = 1}, {}},
        OptionsCase{
            "OutputOrderNormal", {.t = 1, .s = 0}, "1", "outputorder=normal", {.t = 0, .s = 0}, {}},
        OptionsCase{"UncollatedReverseCopies",
                    {.copies = 1},
                    "2",
                    "collate=false outputorder=reverse",
                    {.t = 1, .s = 0, .copies = 2},
                    {}},
        OptionsCase{"UnknownOptionsAreIgnored",
                    {},
                    "1",
                    "media=A4 job-uuid=urn:uuid:0 noJCLBanner fit-to-page number-up=2",
                    {},
                    {}},
        OptionsCase{"MalformedValuesAreIgnored",
                    {},
                    "1",
                    "collate=maybe outputorder=upside-down page-ranges=3-1",
                    {},
                    {"WARNING: collate=maybe is not understood and is ignored.",
                     "WARNING: outputorder=upside-down is not understood and is ignored.",
                     "WARNING: page-ranges=3-1 is not understood and is ignored."}},
        OptionsCase{"MalformedCopiesAreOne",
                    {},
                    "two",
                    "",
                    {},
                    {"WARNING: The copy count \"two\" is not understood: one copy is printed."}},
        OptionsCase{"PassThroughIgnoresOrderAndPages",
                    {.s = 0x0101},
                    "1",
                    "collate=false outputorder=reverse page-ranges=2",
                    {.s = 0x0101},
                    {kPassThroughWarning}}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return info.param.label; });

TEST_F(ZedrontorawProgramTest, PassThroughJobIsSentWholeCopiesTimes) {
  Bytes spool = BuildJob({.s = 0x0101});
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  ProgramRun run = RunFilter(spool_, "/dev/null", "LANG=C", "3", "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(run.out == Text(spool) + Text(spool) + Text(spool));
  EXPECT_EQ(Lines(run.err).size(), 0u) << run.err;
}

// A job of six pages whose settings differ from page to page in some pages
// only: page 2 has a j of its own, pages 4 and 5 an a of their own, page 6 a
// j of its own. Each page's data is one h record of four bytes and f.
Bytes PageData(uint8_t page) { return SpoolBuilder().Data('h', 4, 0x10 * page).End().bytes; }

Bytes SixPageJob() {
  SpoolBuilder job;
  job.Prefix("PRE").JobStart();
  job.Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', 2).Byte('d', 3).Byte('u', 0);
  job.Byte('v', 4).Byte('F', 5).Byte('K', 6).Byte('L', 7);
  job.PageSettings({9, 4800, 6600, 21, 130, 1, 2}).Raw(PageData(1));
  job.Byte('j', 5).Raw(PageData(2));
  job.Byte('j', 9).Raw(PageData(3));
  job.Word('a', 4900).Raw(PageData(4));
  job.Raw(PageData(5));
  job.Byte('j', 7).Raw(PageData(6));
  job.EndOfJob().Raw("TRL");
  return job.bytes;
}

// What goes to the printer of SixPageJob with T and S in its header, the
// pages built by PAGES, then the end-of-job marker and the trailer.
Bytes SixPageStream(uint16_t t, uint16_t s, void (*pages)(SpoolBuilder* stream)) {
  SpoolBuilder stream;
  stream.Prefix("PRE").JobStart();
  stream.Byte('c', 2).Word('t', t).Word('s', s).Byte('o', 1).Byte('d', 3).Byte('u', 0);
  stream.Byte('v', 4).Byte('F', 5).Byte('K', 6).Byte('L', 7);
  pages(&stream);
  stream.EndOfJob().Raw("TRL");
  return stream.bytes;
}

void SendPage(SpoolBuilder* stream, uint8_t page) { stream->Record('p', {}).Raw(PageData(page)); }

struct PageRangesCase {
  const char* options;
  Bytes expected;
  std::vector<int> pages;
};

TEST_F(ZedrontorawProgramTest, PageRangesSendTheSelectedPagesWithTheirOwnChanges) {
  // Pages 1, 3, 4 and 5. Page 2 is skipped, so page 3 needs no change
  // record after page 1; page 4 changes a from page 3. Each group opens with
  // the full settings of its first page.
  const PageRangesCase cases[] = {
      {"page-ranges=3-5,1,4",
       SixPageStream(0, 1,
                     [](SpoolBuilder* stream) {
                       for (int copy = 0; copy < 2; copy++) {
                         stream->PageSettings({9, 4800, 6600, 21, 130, 1, 2}).Record('C', {});
                         SendPage(stream, 1);
                         SendPage(stream, 3);
                         stream->Word('a', 4900);
                         SendPage(stream, 4);
                         SendPage(stream, 5);
                         stream->Record('D', {});
                       }
                     }),
       {1, 3, 4, 5, 1, 3, 4, 5}},
      {"page-ranges=3-5,1,4 collate=false outputorder=reverse",
       SixPageStream(1, 0,
                     [](SpoolBuilder* stream) {
                       stream->PageSettings({9, 4900, 6600, 21, 130, 1, 2}).Record('C', {});
                       SendPage(stream, 5);
                       SendPage(stream, 5);
                       SendPage(stream, 4);
                       SendPage(stream, 4);
                       stream->Word('a', 4800);
                       SendPage(stream, 3);
                       SendPage(stream, 3);
                       SendPage(stream, 1);
                       SendPage(stream, 1);
                       stream->Record('D', {});
                     }),
       {5, 5, 4, 4, 3, 3, 1, 1}},
  };
  Bytes spool = SixPageJob();
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  for (const PageRangesCase& c : cases) {
    SCOPED_TRACE(c.options);
    ProgramRun run = RunFilter(spool_, "/dev/null", "LANG=C", "1", c.options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(run.out == Text(c.expected)) << "the filter wrote other bytes";
    EXPECT_EQ(PageLines(run.err), PageLinesFor(c.pages));
    EXPECT_EQ(Lines(run.err).size(), c.pages.size()) << run.err;
  }
  EXPECT_EQ(ReadFileBytes(spool_), spool) << "the spool file was changed";
}

struct RefusedCase {
  const char* label;
  JobShape shape;
  const char* copies;
  const char* options;
  const char* message;
};

TEST_F(ZedrontorawProgramTest, RequestsThatCannotBeHonouredSendNothing) {
  const RefusedCase cases[] = {
      {"too many copies",
       {.copies = 2},
       "32768",
       "",
       "32768 copies of a job of 2 copies are more than the 65535 that can be printed."},
      {"too many copies of a job passed through",
       {.s = 0x0101},
       "65536",
       "",
       "65536 copies are more than the 65535 that can be printed."},
      {"no page selected",
       {},
       "1",
       "page-ranges=3-9",
       "The page ranges select none of the job's 2 pages."},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes spool = BuildJob(c.shape);
    ASSERT_TRUE(WriteBytesToFile(spool_, spool));
    for (bool from_input : {false, true}) {
      ProgramRun run = RunFilter(from_input ? "" : spool_, spool_, "LANG=C", c.copies, c.options);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.out.size(), 0u);
      ExpectFailureMessages(run.err, c.message);
      EXPECT_TRUE(PageLines(run.err).empty());
      EXPECT_TRUE(TempIsEmpty());
    }
    EXPECT_EQ(ReadFileBytes(spool_), spool);
  }
}

// Starts the filter reading the descriptor IN and writing OUT, its messages
// going to the file ERR. Returns its process id.
pid_t StartFilter(const std::vector<std::string>& args, const std::string& temp, int in, int out,
                  const std::string& err) {
  pid_t child = fork();
  if (child == 0) {
    int messages = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || messages < 0 ||
        dup2(messages, STDERR_FILENO) < 0) {
      _exit(127);
    }
    std::string program = BuiltFile("zedrontoraw");
    std::vector<char*> argv = {program.data()};
    std::vector<std::string> owned = args;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + temp;
    char lang[] = "LANG=C";
    char* envp[] = {lang, tmpdir.data(), nullptr};
    execve(program.c_str(), argv.data(), envp);
    _exit(127);
  }
  return child;
}

// The exit status of CHILD, or -1 when it did not end within 10 seconds or
// ended otherwise.
int WaitForExit(pid_t child) {
  for (int tries = 0; tries < 1000; tries++) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// The print system cancels a job with SIGTERM, here while the filter is
// still copying a spool file from standard input.
TEST_F(ZedrontorawProgramTest, TerminationEndsAtOnceAndRemovesTheCopy) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  pid_t child = StartFilter({"7", "someone", "title", "1", ""}, Temp(), input[0], output[1],
                            folder_.File("messages"));
  close(input[0]);
  close(output[1]);
  Bytes part = BuildJob({});
  part.resize(part.size() / 2);
  ASSERT_EQ(write(input[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));

  // The copy exists once the filter has read what was written so far.
  for (int tries = 0; tries < 1000 && TempIsEmpty(); tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(TempIsEmpty());
  ASSERT_EQ(kill(child, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(child), 1);
  EXPECT_TRUE(TempIsEmpty());
  char byte = 0;
  EXPECT_EQ(read(output[0], &byte, 1), 0) << "the filter wrote to its output";
  close(input[1]);
  close(output[0]);
}

// A backend that goes away closes the filter's output: the write fails and
// the filter reports it, rather than being killed by the signal. The prefix
// is the first write.
TEST_F(ZedrontorawProgramTest, ClosedOutputIsAFailedWrite) {
  ASSERT_TRUE(WriteBytesToFile(spool_, BuildJob({})));
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  close(output[0]);
  pid_t child = StartFilter({"7", "someone", "title", "1", "", spool_}, Temp(), input, output[1],
                            folder_.File("messages"));
  close(output[1]);
  close(input);
  EXPECT_EQ(WaitForExit(child), 1);
  ExpectFailureMessages(Text(ReadFileBytes(folder_.File("messages"))), kEnglishStatus11);
}

// Jobs printed through the queue made from the installed PPD.

std::string EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? "" : value;
}

struct CupsJobResult {
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  std::string state_message;  // job-printer-state-message
};

class CupsQueueFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = EnvironmentValue("ZEDRON_CUPS_FILTER_QUEUE");
    capture_dir_ = EnvironmentValue("ZEDRON_CUPS_CAPTURE_DIR");
    page_log_ = EnvironmentValue("ZEDRON_CUPS_PAGE_LOG");
    if (queue_.empty() || capture_dir_.empty() || EnvironmentValue("CUPS_SERVER").empty()) {
      if (!EnvironmentValue("CI").empty()) {
        FAIL() << "the CUPS tests need their private server: run them through tools/cups-test.sh";
      }
      GTEST_SKIP() << "no private CUPS server: run tools/cups-test.sh";
    }
    ASSERT_FALSE(folder_.path().empty());
    spool_ = folder_.File("job.spl");
    captures_before_ = CaptureFiles(capture_dir_).size();
  }

  // Prints the spool file with lp, naming it or giving it on standard input,
  // with the options OPTIONS. Returns the job's id, or 0.
  int Print(bool from_input, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"-d", queue_};
    args.insert(args.end(), options.begin(), options.end());
    if (!from_input) args.push_back(spool_);
    ProgramRun run = RunProgram("/usr/bin/lp", args, folder_.path(),
                                {"LANG=C", "CUPS_SERVER=" + EnvironmentValue("CUPS_SERVER"),
                                 "CUPS_SERVERROOT=" + EnvironmentValue("ZEDRON_CUPS_CLIENT_ROOT")},
                                60, from_input ? spool_ : "/dev/null");
    std::string marker = "request id is " + queue_ + "-";
    size_t at = run.out.find(marker);
    EXPECT_NE(at, std::string::npos) << run.out << run.err;
    return at == std::string::npos ? 0 : atoi(run.out.c_str() + at + marker.size());
  }

  // Waits (at most 30 seconds) for job ID to stop or end, and returns its
  // state and message then.
  CupsJobResult WaitForJob(int id) const {
    CupsJobResult result;
    for (int tries = 0; tries < 600; tries++) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      char uri[1024];
      httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                       "/jobs/%d", id);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
      ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
      ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
      ipp_attribute_t* message =
          ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT);
      if (state != nullptr) result.state = static_cast<ipp_jstate_t>(ippGetInteger(state, 0));
      const char* text = message == nullptr ? nullptr : ippGetString(message, 0, nullptr);
      result.state_message = text == nullptr ? "" : text;
      ippDelete(response);
      if (result.state >= IPP_JSTATE_STOPPED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return result;
  }

  // Prints the spool file, and asserts that the job completed and that the
  // printer received EXPECTED. Returns the job's id.
  int ExpectPrinted(bool from_input, const std::vector<std::string>& options,
                    const Bytes& expected) {
    int id = Print(from_input, options);
    EXPECT_EQ(WaitForJob(id).state, IPP_JSTATE_COMPLETED);
    std::vector<Bytes> captures = CapturedJobs(capture_dir_, captures_before_);
    EXPECT_EQ(captures.size(), 1u);
    if (captures.size() == 1) {
      EXPECT_EQ(captures[0].size(), expected.size());
      EXPECT_TRUE(captures[0] == expected) << "the printer received other bytes";
    }
    return id;
  }

  TestFolder folder_;
  std::string queue_;
  std::string capture_dir_;
  std::string page_log_;
  std::string spool_;
  size_t captures_before_ = 0;
};

struct QueueJobCase {
  const char* label;
  JobShape shape;
  bool from_input = false;
  std::vector<std::string> options;
};

void PrintTo(const QueueJobCase& job, std::ostream* out) { *out << job.label; }

class CupsQueueFilterJob : public CupsQueueFilterTest,
                           public ::testing::WithParamInterface<QueueJobCase> {};

TEST_P(CupsQueueFilterJob, PrinterReceivesWhatTheFilePrinterReceives) {
  const QueueJobCase& job = GetParam();
  Bytes spool = BuildJob(job.shape);
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  Bytes expected = FilePrinterBytes(folder_, spool);
  ASSERT_FALSE(expected.empty());
  ExpectPrinted(job.from_input, job.options, expected);
}

// A PJL prefix, which CUPS alone would type as raw printer data; and one too
// long for the marker to be seen, printed by naming the spool type.
const std::string kPjlPrefix = "-12345X@PJL JOB NAME=\"spool\"\r\n@PJL ENTER LANGUAGE=PCL\r\n";
const std::string kLongPjlPrefix =
    "-12345X@PJL ENTER LANGUAGE=PCL\r\n" + std::string(5000, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Jobs, CupsQueueFilterJob,
    ::testing::Values(QueueJobCase{"ExampleJob", {}, false, {}},
                      QueueJobCase{"ExampleJobFromStandardInput", {}, true, {}},
                      QueueJobCase{"LargePageThreeCopies",
                                   {.copies = 3, .first_page_bytes = 600 * 1024},
                                   false,
                                   {}},
                      QueueJobCase{"LargePageThreeCopiesFromStandardInput",
                                   {.copies = 3, .first_page_bytes = 600 * 1024},
                                   true,
                                   {}},
                      QueueJobCase{"PjlPrefix", {.prefix = kPjlPrefix}, false, {}},
                      QueueJobCase{"MarkerPastTheTypedBytes",
                                   {.prefix = kLongPjlPrefix},
                                   false,
                                   {"-o", "document-format=application/vnd.zedron-spool"}}),
    [](const ::testing::TestParamInfo<QueueJobCase>& info) { return info.param.label; });

// A job printed with lp's options, and what the filter run directly makes
// of a reference job with the arguments COPIES and OPTIONS.
struct QueueOptionsCase {
  const char* label;
  JobShape shape;
  std::vector<std::string> lp_options;
  JobShape reference;
  const char* copies;
  const char* options;
};

void PrintTo(const QueueOptionsCase& job, std::ostream* out) { *out << job.label; }

class CupsQueueFilterOptions : public CupsQueueFilterTest,
                               public ::testing::WithParamInterface<QueueOptionsCase> {};

TEST_P(CupsQueueFilterOptions, ReachThePrinterAsAsked) {
  const QueueOptionsCase& job = GetParam();
  std::string reference = folder_.File("reference.spl");
  ASSERT_TRUE(WriteBytesToFile(reference, BuildJob(job.reference)));
  ProgramRun direct = RunProgram(BuiltFile("zedrontoraw"),
                                 {"1", "someone", "title", job.copies, job.options, reference},
                                 folder_.path(), {"LANG=C"});
  ASSERT_EQ(direct.exit_status, 0) << direct.err;
  ASSERT_TRUE(WriteBytesToFile(spool_, BuildJob(job.shape)));
  ExpectPrinted(false, job.lp_options, Bytes(direct.out.begin(), direct.out.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, CupsQueueFilterOptions,
    ::testing::Values(
        QueueOptionsCase{"TwoCopies", {.copies = 1}, {"-n", "2"}, {.copies = 2}, "1", ""},
        QueueOptionsCase{"UncollatedReverse",
                         {},
                         {"-o", "collate=false", "-o", "outputorder=reverse"},
                         {.t = 1, .s = 0},
                         "1",
                         ""},
        QueueOptionsCase{
            "PageRanges", {.pages = 4}, {"-P", "2-3"}, {.pages = 4}, "1", "page-ranges=2-3"}),
    [](const ::testing::TestParamInfo<QueueOptionsCase>& info) { return info.param.label; });

TEST_F(CupsQueueFilterTest, PjlJobWithoutMarkerStaysRawData) {
  Bytes pjl = SpoolBuilder().Prefix(kPjlPrefix).Raw("raw printer data\r\n").bytes;
  ASSERT_TRUE(WriteBytesToFile(spool_, pjl));
  ExpectPrinted(false, {}, pjl);
}

TEST_F(CupsQueueFilterTest, PageLogCountsThePagesSent) {
  Bytes spool = MakeTypicalJob().spool;
  ASSERT_TRUE(WriteBytesToFile(spool_, spool));
  int id = ExpectPrinted(false, {}, FilePrinterBytes(folder_, spool));

  // Two pages in two copies; the server writes the job's line once it ends.
  std::string prefix = queue_ + " " + std::to_string(id) + " ";
  std::string found;
  for (int tries = 0; tries < 100 && found.empty(); tries++) {
    std::ifstream log(page_log_);
    for (std::string line; std::getline(log, line);) {
      if (line.rfind(prefix, 0) == 0) found = line;
    }
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(found.empty()) << "no page log line for job " << id;
  EXPECT_TRUE(found.size() > 8 && found.substr(found.size() - 8) == " total 4") << found;
}

TEST_F(CupsQueueFilterTest, DamagedSpoolFileStopsTheJobAndSendsNothing) {
  ASSERT_TRUE(WriteBytesToFile(spool_, DamagedJob()));
  int id = Print(false);
  CupsJobResult result = WaitForJob(id);
  EXPECT_NE(result.state, IPP_JSTATE_COMPLETED);
  EXPECT_GE(result.state, IPP_JSTATE_STOPPED);
  EXPECT_EQ(result.state_message, kEnglishStatus6);
  for (const Bytes& capture : CapturedJobs(capture_dir_, captures_before_)) {
    EXPECT_TRUE(capture.empty()) << "the printer received " << capture.size() << " bytes";
  }
  cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), id, 1);
}

}  // namespace
