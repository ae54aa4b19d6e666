// SPDX-License-Identifier: Apache-2.0
// The built zedron-inspect, run as a user runs it, compared with what the
// send entry of the built libdelvorak.so does with the same spool file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "delvorak.h"
#include "examples/typical_job.h"
#include "spooler.h"
#include "testing/file_helpers.h"
#include "testing/message_texts.h"
#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

using Json = nlohmann::json;

// The inspector takes its locale from the environment, so LANG=C is fixed here to keep its
// messages in the English that the tests compare, whatever the machine running them is set to.
const std::vector<std::string> kEnvironment = {"LANG=C", "PATH=/usr/bin:/bin"};

// What the send entry did with a spool file.
struct SendResult {
  int result = 0;
  int32_t status = 0;
  Bytes output;  // what the file printer received
};

// Each test gets a directory of its own. Send runs the built library inside the test process,
// while Run starts the inspector as a process, and ExpectSameAsSend sets the two results side by
// side.
class InspectProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::temp_directory_path() / "zedron-inspect-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteBytesToFile(path, bytes));
    return path;
  }

  ProgramRun Run(const std::vector<std::string>& args) {
    return RunProgram(BuiltFile("zedron-inspect"), args, dir_, kEnvironment);
  }

  // The summary of PATH as JSON; null when the output is not JSON.
  Json InspectJson(const std::string& path, int* exit_status) {
    ProgramRun run = Run({"--json", path});
    *exit_status = run.exit_status;
    // With exceptions switched off, text that is not JSON comes back as a discarded value, which
    // ExpectSameAsSend tests for before it looks up a key.
    return Json::parse(run.out, nullptr, false);
  }

  // Sends a copy of BYTES through the built send entry to a file printer;
  // the copy is deleted after the job.
  SendResult Send(const Bytes& bytes) {
    SendResult sent;
    std::string spool = Write("send-copy.spl", bytes);
    std::string out = dir_ + "/send.prn";
    // A second send in one test writes to the same file name. Removing the old output first keeps
    // a failed send from being judged by the bytes of the one before.
    std::filesystem::remove(out);
    void* library = nullptr;
    auto send = reinterpret_cast<decltype(&KVR_DllCall)>(
        LoadBuiltSymbol("libdelvorak.so", "KVR_DllCall", &library));
    EXPECT_NE(send, nullptr);
    if (send == nullptr) {
      if (library != nullptr) UnloadBuiltLibrary(library);
      return sent;
    }
    SpoolerPrinter* printer = nullptr;
    std::string name = "file:" + out;
    EXPECT_EQ(SpoolerOpenPrinter(name.c_str(), &printer), 1);
    SpoolerDocInfo info = {"inspect test", "", "RAW", nullptr};
    EXPECT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    SendOptions options = {1};
    sent.result = send(spool.c_str(), &printer, &options, &sent.status);
    if (printer != nullptr) SpoolerClosePrinter(printer);
    UnloadBuiltLibrary(library);
    sent.output = ReadFileBytes(out);
    return sent;
  }

  // Checks that the inspector's summary of BYTES tells what the send does.
  void ExpectSameAsSend(const Bytes& bytes, Json* summary) {
    // The inspector reads job.spl and the send works on a copy under another name, because the
    // copy is gone afterwards. The last check can then compare the inspected file with the input.
    std::string path = Write("job.spl", bytes);
    int exit_status = -1;
    *summary = InspectJson(path, &exit_status);
    ASSERT_FALSE(summary->is_discarded());
    SendResult sent = Send(bytes);
    // The send's result decides the branch, not its status: a failed send can have status 0, as
    // when the first page lacks its m record. On failure the inspector must exit with 1 and give
    // no byte count.
    if (sent.result == 1) {
      EXPECT_EQ(exit_status, 0);
      EXPECT_EQ((*summary)["bytes_sent"], sent.output.size());
      EXPECT_TRUE((*summary)["outcome"]["status"].is_null());
      EXPECT_EQ((*summary)["outcome"]["message"],
                "would send " + std::to_string(sent.output.size()) + " bytes");
    } else {
      EXPECT_EQ(exit_status, 1);
      EXPECT_TRUE((*summary)["bytes_sent"].is_null());
      EXPECT_EQ((*summary)["outcome"]["status"], sent.status);
    }
    EXPECT_EQ(ReadFileBytes(path), bytes) << "the spool file is left as it was";
  }

  std::string dir_;
};

TEST_F(InspectProgram, ExampleJobAsTheSendEntrySendsIt) {
  TypicalJob job = MakeTypicalJob();
  Json summary;
  ExpectSameAsSend(job.spool, &summary);

  // The spool is prefix, body and trailer in a row, so both borders follow from the sizes: the
  // body starts where the prefix ends, and the trailer starts its own length before the end of the
  // file.
  uint32_t body = static_cast<uint32_t>(job.prefix.size());
  uint32_t trailer = static_cast<uint32_t>(job.spool.size() - job.trailer.size());
  EXPECT_EQ(summary["sections"]["prefix"]["offset"], 0);
  EXPECT_EQ(summary["sections"]["prefix"]["length"], body);
  // Sixteen bytes are shown because the inspection keeps that many. The escape byte is not
  // printable, so the text form spells it out where the hex form gives 1b.
  EXPECT_EQ(summary["sections"]["prefix"]["first_bytes"]["hex"],
            "1b 25 54 59 50 49 43 41 4c 20 4a 4f 42 20 50 52");
  EXPECT_EQ(summary["sections"]["prefix"]["first_bytes"]["text"], "\\x1b%TYPICAL JOB PR");
  EXPECT_EQ(summary["sections"]["body"]["offset"], body);
  EXPECT_EQ(summary["sections"]["body"]["length"], trailer - body);
  EXPECT_EQ(summary["sections"]["trailer"]["offset"], trailer);
  EXPECT_EQ(summary["sections"]["trailer"]["length"], job.trailer.size());

  const Json& settings = summary["settings"];
  // c and s have records in the job header, so present is true and the value can differ from the
  // default. x has none, and its value 128 is the default; A has neither a record nor a default,
  // so both are null.
  EXPECT_EQ(settings["c"], Json::parse(R"({"value":2,"present":true,"sent":true,"default":1})"));
  EXPECT_EQ(settings["s"], Json::parse(R"({"value":1,"present":true,"sent":true,"default":0})"));
  EXPECT_EQ(settings["x"],
            Json::parse(R"({"value":128,"present":false,"sent":false,"default":128})"));
  EXPECT_EQ(settings["A"],
            Json::parse(R"({"value":null,"present":false,"sent":false,"default":null})"));
  EXPECT_EQ(summary["copies"], 2);
  EXPECT_EQ(summary["copy_letter"], "o");
  EXPECT_EQ(summary["order"], "forward-collated");
  EXPECT_EQ(summary["two_up"], false);

  ASSERT_EQ(summary["pages"].size(), 2u);
  const Json& first = summary["pages"][0];
  EXPECT_EQ(first["settings"],
            Json::parse(R"({"j":9,"a":4800,"b":6600,"k":21,"l":130,"M":1,"m":2,"g":0})"));
  EXPECT_EQ(first["data"]["offset"], 114);
  EXPECT_EQ(first["data"]["length"], job.page_data[0].size());
  EXPECT_EQ(summary["pages"][1]["settings"]["a"], 4900);
  EXPECT_EQ(summary["pages"][1]["data"]["length"], job.page_data[1].size());
}

TEST_F(InspectProgram, TextSummaryFitsEightyColumns) {
  std::string path = Write("job.spl", MakeTypicalJob().spool);
  ProgramRun run = Run({path});
  EXPECT_EQ(run.exit_status, 0);
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(run.out.find("\nOrder     forward-collated\n"), std::string::npos) << run.out;
  // The spool file holds 252 bytes but the send makes 435 of it, because the pages go out once for
  // each of the two copies.
  EXPECT_NE(run.out.find("\nOutcome   would send 435 bytes\n"), std::string::npos) << run.out;
}

// A job of PAGES pages of distinct settings with T, S, U and COPIES.
Bytes GeneratedJob(uint16_t t, uint16_t s, uint8_t u, uint8_t copies, int pages) {
  SpoolBuilder job;
  job.Prefix("GEN").JobStart().Word('t', t).Word('s', s).Byte('u', u).Byte('o', copies);
  // The pages differ in j, in a and in the length of their h data, so that one taken for another
  // shows. The third page has j = 3, a = 200 and 32 bytes of h data.
  for (int page = 0; page < pages; page++) {
    PageSettingValues values;
    values.j = static_cast<uint8_t>(page + 1);
    values.a = static_cast<uint16_t>(100 * page);
    job.PageSettings(values).Data('h', 30 + page).Data('q', 5).End();
  }
  job.EndOfJob().Raw("TRAILER");
  return job.bytes;
}

TEST_F(InspectProgram, GeneratedJobsOfEachOrderAndTwoUp) {
  struct Case {
    uint16_t t, s;
    uint8_t u, copies;
    int pages;
    const char* order;
    size_t sheets;
  };
  // Of the values tried, t = 1 reverses and s = 1 collates, while 2 in both gives
  // forward-uncollated. For s = 0x100 the high byte is 1, which IsPassThrough tests, so the job is
  // passed through. With u set, pages pair up and an odd one stays alone: 5 pages make 3 sheets
  // and 4 make 2.
  const Case cases[] = {
      {0, 0, 0, 2, 3, "forward-uncollated", 3}, {0, 1, 0, 3, 3, "forward-collated", 3},
      {1, 0, 0, 2, 4, "reverse-uncollated", 4}, {1, 1, 0, 2, 2, "reverse-collated", 2},
      {2, 2, 0, 1, 2, "forward-uncollated", 2}, {0, 0x100, 0, 2, 2, "pass-through", 2},
      {0, 1, 1, 2, 5, "forward-collated", 3},   {1, 0, 1, 3, 4, "reverse-uncollated", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " u=" + std::to_string(c.u));
    Json summary;
    ExpectSameAsSend(GeneratedJob(c.t, c.s, c.u, c.copies, c.pages), &summary);
    EXPECT_EQ(summary["order"], c.order);
    EXPECT_EQ(summary["copies"], c.copies);
    EXPECT_EQ(summary["two_up"], c.u != 0);
    // scanned_pages counts the pages as they stand in the file, before folding, while the pages
    // array holds the sheets after it; the two differ in the cases with u set.
    EXPECT_EQ(summary["scanned_pages"], c.pages);
    ASSERT_EQ(summary["pages"].size(), c.sheets);
    if (c.u != 0) {
      // Each sheet holds a front and a back page, the last one alone when
      // the count is odd; its data runs from the front's to the back's end.
      EXPECT_EQ(summary["pages"][0]["pages"], Json::parse("[1, 2]"));
      EXPECT_EQ(summary["pages"][0]["settings"]["j"], 1);
      EXPECT_EQ(summary["pages"][1]["settings"]["j"], 3);
      if (c.pages % 2 == 1) {
        EXPECT_EQ(summary["pages"][c.sheets - 1]["pages"], Json::parse("[5]"));
      }
    }
    // Present means that the header held a record of the letter, so it is true even for the jobs
    // whose u record says 0.
    EXPECT_EQ(summary["settings"]["u"]["present"], true);
  }
}

TEST_F(InspectProgram, DamagedFilesEndWithTheSendEntrysStatus) {
  // The offsets expected below add up from the builder calls. The job-start marker takes 3 bytes
  // and a record takes 3 plus L, so a byte setting is 5 bytes and a word setting 6. The seven
  // settings of a page come to 5 times 5 plus 2 times 6, or 37. Here the h record begins at 3 + 5
  // + 37 = 45.
  SpoolBuilder truncated;
  truncated.JobStart().Byte('o', 1).PageSettings({}).Data('h', 40);
  Bytes cut = truncated.bytes;
  cut.resize(cut.size() - 10);
  SpoolBuilder lacking;  // the first page has no m record
  // Without m the settings end at 3 + 32 = 35, the h record takes 8 bytes, and the f record that
  // closes the page stands at 43. The reading stops only there.
  lacking.JobStart().Byte('j', 1).Word('a', 1).Word('b', 1).Byte('k', 1).Byte('l', 1).Byte('M', 1);
  lacking.Data('h', 4).End().EndOfJob();
  SpoolBuilder no_data;
  no_data.JobStart().Byte('o', 1).EndOfJob();
  // The h record fills bytes 40 to 47, so the stray j record stands at 48, before the f record
  // that would end the page.
  SpoolBuilder setting_in_data;
  setting_in_data.JobStart().PageSettings({}).Data('h', 4).Byte('j', 2).End().EndOfJob();
  SpoolBuilder unsigned_prefix;
  unsigned_prefix.Raw("ABCDEFG").JobStart().PageSettings({}).Data('h', 4).End().EndOfJob();

  struct Case {
    const char* name;
    Bytes bytes;
    int status;
    int64_t where;  // file offset of the record the reading stopped at; -1 none
    const char* letter;
  };
  const Case cases[] = {
      {"empty", {}, 3, -1, nullptr},
      {"no job-start marker", {0x1B, 0x25, 'x', 'y', 'z'}, 3, -1, nullptr},
      // The scan passes over the page data without reading it; the record
      // whose length runs past the end of the file is named.
      {"cut inside a page", cut, 6, 45, "h"},
      {"first page lacks m", lacking.bytes, 0, 43, "f"},
      {"no page data", no_data.bytes, 6, 8, nullptr},
      {"setting inside page data", setting_in_data.bytes, 6, 48, "j"},
      {"bytes before the body without the prefix signature", unsigned_prefix.bytes, 3, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json summary;
    ExpectSameAsSend(c.bytes, &summary);
    // The status is also compared with a written number, because ExpectSameAsSend would accept a
    // wrong status that both sides share. A null letter in a case leaves the letter unchecked.
    EXPECT_EQ(summary["outcome"]["status"], c.status);
    if (c.where < 0) {
      EXPECT_TRUE(summary["outcome"]["where"].is_null()) << summary["outcome"];
    } else {
      EXPECT_EQ(summary["outcome"]["where"]["offset"], c.where) << summary["outcome"];
      if (c.letter != nullptr) {
        EXPECT_EQ(summary["outcome"]["where"]["letter"], c.letter);
      }
    }
  }
}

TEST_F(InspectProgram, DamagedFileShowsWhatWasReadAndWhy) {
  // The first page is closed by its f record, the second is not, and then comes a lone byte that
  // cannot begin a record. What was read before the failure is kept, so the summary still gives
  // the copies and one page.
  SpoolBuilder job;
  job.JobStart().Byte('o', 3).PageSettings({}).Data('h', 4).End().PageSettings({}).Data('h', 4);
  job.Raw(std::string("x"));
  std::string path = Write("job.spl", job.bytes);
  ProgramRun run = Run({path});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("Copies    3 (copy letter o)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Pages     1 read before the scan stopped"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string("Outcome   status 6: ") + kEnglishStatus6), std::string::npos)
      << run.out;
}

// A record whose length runs past the end of the file is named, with the
// send's own reason, in the summary, its JSON and the record listing: the
// typical job cut at 150 bytes, and with one length byte flipped.
TEST_F(InspectProgram, RecordThatRunsPastTheEndIsNamed) {
  TypicalJob typical = MakeTypicalJob();
  ASSERT_EQ(typical.spool.size(), 252u);
  // The h record at 142 has L = 17 and would end at 142 + 3 + 17 = 162, past the 150 bytes kept.
  Bytes cut(typical.spool.begin(), typical.spool.begin() + 150);
  Bytes flipped = typical.spool;
  // Byte 27 is the high byte of the length of the c record at 25. Flipping it turns 2 into 0xFF02,
  // or 65282, so the record would end at 25 + 3 + 65282 = 65310.
  flipped[27] ^= 0xFF;
  struct Case {
    const char* name;
    Bytes bytes;
    uint64_t offset;
    const char* letter;
    uint64_t length;
    uint64_t file_size;
    const char* reason;
    const char* record_line;
    const char* wrong;  // where the reading stopped, past the end of the file
  };
  const Case cases[] = {
      {"cut at 150 bytes", cut, 142, "h", 17, 150,
       "record 'h' at offset 142, length 17, runs past the end of the file (150 bytes)",
       "         142  h          17  data, 16 bytes  cut short: runs past the end of the file",
       "at offset 162"},
      {"a flipped length byte", flipped, 25, "c", 65282, 252,
       "record 'c' at offset 25, length 65282, runs past the end of the file (252 bytes)",
       "          25  c       65282  data, 65281 bytes  cut short: runs past the end of the file",
       "at offset 65310"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write("job.spl", c.bytes);
    ProgramRun text = Run({path});
    EXPECT_EQ(text.exit_status, 1);
    std::string outcome = std::string("Outcome   status 6: ") + kEnglishStatus6 + " (at offset " +
                          std::to_string(c.offset) + ", record " + c.letter + ")\n          " +
                          c.reason + "\n";
    EXPECT_NE(text.out.find(outcome), std::string::npos) << text.out;
    // The place where the next head would have been, 162 or 65310, must not be named: nothing can
    // be read there, and WatchHead drops such a head so that the record before it stays the one
    // reported.
    EXPECT_EQ(text.out.find(c.wrong), std::string::npos) << text.out;

    int exit_status = 0;
    Json summary = InspectJson(path, &exit_status);
    EXPECT_EQ(exit_status, 1);
    const Json& where = summary["outcome"]["where"];
    EXPECT_EQ(where["offset"], c.offset);
    EXPECT_EQ(where["letter"], c.letter);
    EXPECT_EQ(where["length"], c.length);
    EXPECT_EQ(where["cut_short"], true);
    EXPECT_EQ(where["file_size"], c.file_size);
    EXPECT_EQ(summary["outcome"]["reason"], c.reason);

    ProgramRun records = Run({"--records", path});
    EXPECT_NE(records.out.find(std::string(c.record_line) + "\n"), std::string::npos)
        << records.out;
    EXPECT_EQ(records.out.find(c.wrong), std::string::npos) << records.out;
    ProgramRun lines = Run({"--records", "--json", path});
    std::istringstream in(lines.out);
    std::string line;
    bool marked = false;
    while (std::getline(in, line)) {
      Json record = Json::parse(line, nullptr, false);
      // A line without an offset of its own, such as the one for the outcome, gets the default 0,
      // which matches neither case. The object test comes first because value() needs an object.
      if (record.is_object() && record.value("offset", uint64_t{0}) == c.offset) {
        marked = record.value("cut_short", false);
      }
    }
    EXPECT_TRUE(marked) << lines.out;
  }
}

TEST_F(InspectProgram, MissingFileIsStatusTwo) {
  int exit_status = -1;
  Json summary = InspectJson(dir_ + "/none.spl", &exit_status);
  EXPECT_EQ(exit_status, 1);
  EXPECT_EQ(summary["outcome"]["status"], 2);
  EXPECT_EQ(summary["outcome"]["message"], kEnglishStatus2);
  EXPECT_TRUE(summary["sections"]["body"].is_null());
  EXPECT_TRUE(summary["file"]["size"].is_null());
}

// A spool file of 2 GiB or more (sparse) ends with status 3, as a send
// ends, and is told once as too large to send, with its size.
TEST_F(InspectProgram, FileTooLargeToSendIsStatusThreeAndToldOnce) {
  std::string path = Write("large.spl", Bytes{});
  // truncate extends the empty file without writing data. 0x80000000 is 2147483648, one more than
  // the largest signed 32-bit value, and so the smallest size that is refused.
  ASSERT_EQ(truncate(path.c_str(), 0x80000000LL), 0);
  ProgramRun run = Run({"--json", path});
  EXPECT_EQ(run.exit_status, 1);
  Json summary = Json::parse(run.out, nullptr, false);
  EXPECT_EQ(summary["outcome"]["status"], 3);
  // The whole of the error output is compared, so a second telling of the same fault would fail
  // the test.
  EXPECT_EQ(run.err, "zedron-inspect: " + path +
                         ": too large to send (2147483648 bytes; a spool file may hold at most "
                         "2147483647)\n");
}

TEST_F(InspectProgram, TakesNoLockAndChangesNothing) {
  TypicalJob job = MakeTypicalJob();
  std::string path = Write("job.spl", job.spool);
  // A send holds the file: the inspector still reads it.
  int holder = HoldLock(path);
  ASSERT_GE(holder, 0);
  ProgramRun run = Run({"--json", path});
  ReleaseLock(holder);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Json::parse(run.out, nullptr, false)["bytes_sent"], 435);
  EXPECT_EQ(ReadFileBytes(path), job.spool);
}

TEST_F(InspectProgram, UsageHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    const char* out;
    const char* err;
  };
  // The inspector accepts --help, --version and --legend only as the sole argument. With a file
  // beside it, --legend reaches ReadArguments, which does not know it, and ends as a usage error.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: zedron-inspect [--json]", ""},
      {{"--version"}, 0, "zedron-inspect ", ""},
      {{}, 2, "", "zedron-inspect: no file given\n"},
      {{"--frobnicate", "x"}, 2, "", "zedron-inspect: unknown option --frobnicate\n"},
      {{"a", "b"}, 2, "", "zedron-inspect: one file at a time\n"},
      {{"--records", "--stream", "x"}, 2, "", "exclude each other"},
      {{"--legend"}, 0, "Job header\n  c ", ""},
      {{"--legend", "x"}, 2, "", "zedron-inspect: unknown option --legend\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = Run(c.args);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.exit_status == 2) {
      EXPECT_NE(run.err.find("Try 'zedron-inspect --help'."), std::string::npos);
    }
  }
}

// Splits JSON Lines into their objects; a line that is not JSON fails.
std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> objects;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Json object = Json::parse(line, nullptr, false);
    EXPECT_FALSE(object.is_discarded()) << line;
    // A line that failed to parse is still kept, so that the positions used by the caller match
    // the lines of the output.
    objects.push_back(object);
  }
  return objects;
}

TEST_F(InspectProgram, RecordsAsJsonLinesWithTextsInHex) {
  SpoolBuilder job;
  job.JobStart()
      .Byte('c', 2)
      .Record('A', {'A', 'B'})
      .Record('H', {0xFF, '"', 0x0A, 0xE3, 0x81, 0x82});
  job.PageSettings({}).Data('h', 5000).End().EndOfJob();
  std::string path = Write("job.spl", job.bytes);
  ProgramRun run = Run({"--records", "--json", path});
  EXPECT_EQ(run.exit_status, 0);
  std::vector<Json> lines = JsonLines(run.out);
  // The fifteen lines are the job-start marker, the c, A and H records, seven page settings, h, f,
  // the end-of-job marker and the outcome. The checks below index into them, so a wrong count
  // stops the test.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], Json::parse(R"({"offset":0,"job_start":true})"));
  EXPECT_EQ(lines[1], Json::parse(R"({"offset":3,"letter":"c","length":2,"value":2})"));
  EXPECT_EQ(lines[2]["text"], Json::parse(R"({"hex":"41 42","text":"AB","truncated":false})"));
  EXPECT_EQ(lines[3]["text"]["hex"], "ff 22 0a e3 81 82");
  // 0xFF begins no valid UTF-8 character and 0x0A is a control byte, so both are spelled out; the
  // last three bytes form one character and stay as they are.
  EXPECT_EQ(lines[3]["text"]["text"], "\\xff\"\\x0aあ");
  // The h record begins at 3 + 5 + 6 + 10 + 37 = 61. It takes 3 + 5001 bytes and the f record 4,
  // which puts the end-of-job marker at 5069.
  EXPECT_EQ(lines[11], Json::parse(R"({"offset":61,"letter":"h","length":5001,"data":5000})"));
  EXPECT_EQ(lines[12]["letter"], "f");
  EXPECT_EQ(lines[13], Json::parse(R"({"offset":5069,"end_of_job":true})"));
  EXPECT_TRUE(lines[14]["outcome"]["status"].is_null());
}

TEST_F(InspectProgram, StreamAsThePrinterReceivedIt) {
  TypicalJob job = MakeTypicalJob();
  Bytes bytes = job.spool;
  Send(bytes);
  Bytes received = ReadFileBytes(dir_ + "/send.prn");
  ASSERT_FALSE(received.empty());
  std::string path = Write("received.prn", received);
  ProgramRun run = Run({"--stream", "--json", path});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  Json stream = Json::parse(run.out, nullptr, false);
  ASSERT_FALSE(stream.is_discarded()) << run.out;
  EXPECT_EQ(stream["complete"], true);
  EXPECT_EQ(stream["prefix"]["length"], job.prefix.size());
  ASSERT_EQ(stream["header"].size(), 10u);
  EXPECT_EQ(stream["header"][3], Json::parse(R"({"offset":42,"letter":"o","length":2,"value":1})"));
  // The job asks for two collated copies, so each copy is a group of its own with both pages in
  // order. Between the pages stands just the a record, the setting that changes from 4800 to 4900.
  ASSERT_EQ(stream["groups"].size(), 2u);
  for (const Json& group : stream["groups"]) {
    EXPECT_EQ(group["setup"].size(), 7u);
    ASSERT_EQ(group["items"].size(), 3u);
    EXPECT_EQ(group["items"][0]["page"]["data"]["length"], job.page_data[0].size());
    EXPECT_EQ(group["items"][1]["record"]["letter"], "a");
    EXPECT_EQ(group["items"][1]["record"]["value"], 4900);
    EXPECT_EQ(group["items"][2]["page"]["data"]["length"], job.page_data[1].size());
    EXPECT_TRUE(group["end"].is_number());
  }
  EXPECT_EQ(stream["trailer"]["length"], job.trailer.size());
}

// A stream that a printer received, read without --stream, is shown as a
// spool file with a line that says --stream reads it; a spool file gets no
// such line.
TEST_F(InspectProgram, PrintedStreamWithoutTheStreamOptionSaysSo) {
  TypicalJob job = MakeTypicalJob();
  Send(job.spool);
  Bytes received = ReadFileBytes(dir_ + "/send.prn");
  ASSERT_FALSE(received.empty());
  std::string path = Write("received.prn", received);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{path}, std::vector<std::string>{"--json", path}}) {
    ProgramRun run = Run(args);
    EXPECT_EQ(run.err, "zedron-inspect: " + path +
                           ": its pages stand in groups (C ... D): this looks like a stream a "
                           "printer received, not a spool file; zedron-inspect --stream reads "
                           "it\n");
  }
  EXPECT_EQ(Run({Write("job.spl", job.spool)}).err, "");
}

// A record head that does not begin with the escape byte is named as a bad
// escape byte where the reading stopped, not as a record.
TEST_F(InspectProgram, BadEscapeByteIsNamedAsSuch) {
  Bytes bytes = MakeTypicalJob().spool;
  // Offset 42 must be the start of a record, or the changed byte would damage a payload and not a
  // head, and the reading would not stop there.
  ASSERT_EQ(bytes[42], 0x1B);
  bytes[42] = 0xCD;
  std::string path = Write("job.spl", bytes);
  ProgramRun text = Run({path});
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_NE(text.out.find(std::string("Outcome   status 6: ") + kEnglishStatus6 +
                          " (at offset 42, bad escape byte 0xCD)\n          bad escape byte 0xCD "
                          "at offset 42 (a record begins with 0x1B)\n"),
            std::string::npos)
      << text.out;
  int exit_status = 0;
  Json summary = InspectJson(path, &exit_status);
  EXPECT_EQ(summary["outcome"]["where"]["offset"], 42);
  EXPECT_TRUE(summary["outcome"]["where"]["letter"].is_null());
}

// A spool file read as a stream has its pages in no group: the inspector
// says that it looks like a spool file, in either form of output.
TEST_F(InspectProgram, StreamOptionOnASpoolFileSaysSo) {
  std::string path = Write("job.spl", MakeTypicalJob().spool);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--stream", path},
        std::vector<std::string>{"--stream", "--json", path}}) {
    ProgramRun run = Run(args);
    EXPECT_EQ(run.err, "zedron-inspect: " + path +
                           ": its pages stand in no group (C ... D): this looks like a spool "
                           "file, not a stream a printer received; inspect it without --stream\n");
  }
}

// The legend names every letter that a job or the send uses, on lines that
// fit 80 columns, and the manual page carries the same explanations.
TEST_F(InspectProgram, LegendNamesEveryLetterAndMatchesTheManualPage) {
  ProgramRun run = Run({"--legend"});
  ASSERT_EQ(run.exit_status, 0);
  // If the manual page cannot be opened, its text stays empty and the search for each meaning
  // fails, so a missing file does not go unnoticed.
  std::ifstream page_file(std::string(ZEDRON_SOURCE_DIR) + "/inspect/zedron-inspect.1");
  std::stringstream page;
  page << page_file.rdbuf();
  std::set<std::string> named;
  std::istringstream lines(run.out);
  std::string line;
  int explained = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    if (line.rfind("  ", 0) != 0) continue;
    // Counted from 0, the letters stand in columns 2 to 20 and the meaning starts at 22. An entry
    // must reach that column, since substr throws when its start lies past the end of the line.
    std::string letters = line.substr(2, 19);
    std::string meaning = line.substr(22);
    std::istringstream words(letters);
    for (std::string word; words >> word;) named.insert(word);
    EXPECT_NE(page.str().find(meaning), std::string::npos) << meaning;
    explained++;
  }
  // The lower bound keeps the loop above from passing on an output with few or no entries.
  EXPECT_GE(explained, 20);
  for (const char* letter :
       {"A", "B", "F", "G", "H", "I", "K", "L", "N", "O", "R", "c", "d", "o", "s", "t", "u",
        "v", "w", "x", "j", "a", "b", "k", "l", "M", "m", "g", "h", "q", "f", "C", "D", "p"}) {
    EXPECT_EQ(named.count(letter), 1u) << letter;
  }
}

}  // namespace
