// SPDX-License-Identifier: Apache-2.0
// Jobs sent to a real CUPS queue: the private server that tools/cups-test.sh
// starts, named by the environment it sets (CUPS_SERVER, ZEDRON_CUPS_QUEUE,
// ZEDRON_CUPS_CAPTURE_DIR, ZEDRON_CUPS_SOCKET). The queue is raw; its device
// is a listener that keeps the bytes of each connection in the capture
// folder as job-N.bin. A second server of the same kind, which one test
// kills, is named by ZEDRON_CUPS_DOOMED_SERVER, ZEDRON_CUPS_DOOMED_PID and
// ZEDRON_CUPS_DOOMED_SPOOL (its spool folder). Without that environment the
// tests are skipped, except in CI, where they must run.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "spooler.h"
#include "testing/cups_captures.h"
#include "testing/program_runner.h"
#include "testing/scoped_locale.h"
#include "testing/spool_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kFffd = "\xEF\xBF\xBD";
constexpr char kCupsLinePrefix[] = "zedron: CUPS: ";

std::string EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? "" : value;
}

// Points this process's libcups at SERVER for the life of the object.
struct ScopedCupsServer {
  explicit ScopedCupsServer(const std::string& server) { cupsSetServer(server.c_str()); }
  ~ScopedCupsServer() { cupsSetServer(nullptr); }
};

// A loopback port on which nothing listens: bound, so that no one else takes
// it, but never listening, so that connections to it are refused.
struct ClosedPort {
  ClosedPort() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  ~ClosedPort() {
    if (fd >= 0) close(fd);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int fd = -1;
  int port = 0;
};

// Runs BODY with this process's standard error going to a file, and returns
// what was written there.
template <typename Body>
std::string CaptureStandardError(const std::string& file, Body body) {
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int sink = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || sink < 0) return "(standard error could not be captured)";
  dup2(sink, STDERR_FILENO);
  close(sink);
  body();
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  Bytes bytes = ReadFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// BYTES as one string of COUNT bytes in a running pattern, so that a lost,
// doubled or reordered piece shows.
Bytes Pattern(size_t count, int seed) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; i++)
    bytes[i] = static_cast<uint8_t>((i * 13 + i / 251 + seed) & 0xFF);
  return bytes;
}

Bytes JoinBytes(const std::vector<Bytes>& pieces) {
  Bytes joined;
  for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

struct QueuedJob {
  int id = 0;
  std::string title;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// What every test here shares: the harness's queue and capture folder, a
// temporary folder, and what the queue and the printer held before the test.
class CupsQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CUPS printer's lines go through the reporter, which names the
    // program as zedron does.
    SpoolerSetReporter("zedron", nullptr);
    queue_ = EnvironmentValue("ZEDRON_CUPS_QUEUE");
    capture_dir_ = EnvironmentValue("ZEDRON_CUPS_CAPTURE_DIR");
    server_ = EnvironmentValue("CUPS_SERVER");
    socket_path_ = EnvironmentValue("ZEDRON_CUPS_SOCKET");
    if (queue_.empty() || capture_dir_.empty() || server_.empty()) {
      if (!EnvironmentValue("CI").empty()) {
        FAIL() << "the CUPS tests need their private server: run them through tools/cups-test.sh";
      }
      GTEST_SKIP() << "no private CUPS server: run tools/cups-test.sh";
    }
    dir_ = (fs::temp_directory_path() / "zedron-cups-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    captures_before_ = CaptureFiles(capture_dir_).size();
    std::vector<QueuedJob> jobs = QueuedJobs();
    for (const QueuedJob& job : jobs) last_job_before_ = std::max(last_job_before_, job.id);
  }

  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Every job that the queue knows, finished ones included.
  std::vector<QueuedJob> QueuedJobs() const {
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<QueuedJob> result;
    for (int i = 0; i < count; i++) {
      result.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "", jobs[i].state});
    }
    cupsFreeJobs(count, jobs);
    return result;
  }

  // The jobs created since the test began, oldest first.
  std::vector<QueuedJob> NewJobs() const {
    std::vector<QueuedJob> jobs = QueuedJobs();
    std::vector<QueuedJob> created;
    for (const QueuedJob& job : jobs) {
      if (job.id > last_job_before_) created.push_back(job);
    }
    std::sort(created.begin(), created.end(),
              [](const QueuedJob& a, const QueuedJob& b) { return a.id < b.id; });
    return created;
  }

  // The integer attribute NAME of job ID, or -1 when it has none.
  int JobInteger(int id, const char* name) const {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_INTEGER);
    int value = attribute != nullptr ? ippGetInteger(attribute, 0) : -1;
    ippDelete(response);
    return value;
  }

  // Waits for job ID to be completed, cancelled or aborted; returns its
  // state then (or the last one seen, after 30 seconds).
  ipp_jstate_t WaitForJobEnd(int id) const {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int tries = 0; tries < 600; tries++) {
      for (const QueuedJob& job : QueuedJobs()) {
        if (job.id == id) state = job.state;
      }
      if (state >= IPP_JSTATE_CANCELED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return state;
  }

  // Asserts that the test made exactly one job, titled TITLE, that it was
  // printed, and that the printer received EXPECTED.
  void ExpectOnePrintedJob(const std::string& title, const Bytes& expected) const {
    std::vector<QueuedJob> jobs = NewJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, title);
    EXPECT_EQ(WaitForJobEnd(jobs[0].id), IPP_JSTATE_COMPLETED);
    std::vector<Bytes> captures = CapturedJobs(capture_dir_, captures_before_);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].size(), expected.size());
    EXPECT_TRUE(captures[0] == expected) << "the printer received other bytes";
  }

  // Asserts that the test made one job titled TITLE, that it ended
  // cancelled, and that the printer received nothing.
  void ExpectOneCancelledJob(const std::string& title) const {
    std::vector<QueuedJob> jobs = NewJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, title);
    EXPECT_EQ(WaitForJobEnd(jobs[0].id), IPP_JSTATE_CANCELED);
    EXPECT_TRUE(CapturedJobs(capture_dir_, captures_before_).empty());
  }

  // Asserts that the test made no job and the printer received nothing.
  void ExpectNothingQueued() const {
    EXPECT_TRUE(NewJobs().empty());
    EXPECT_TRUE(CapturedJobs(capture_dir_, captures_before_).empty());
  }

  std::string queue_;
  std::string capture_dir_;
  std::string server_;
  std::string socket_path_;
  std::string dir_;
  size_t captures_before_ = 0;
  int last_job_before_ = 0;
};

// The spooler's calls, as the send entry makes them on the older family.

// Opens the queue and starts a document named NAME. Returns the printer, or
// null.
SpoolerPrinter* StartQueueDocument(const std::string& queue, const char* name,
                                   const char* datatype = "RAW",
                                   const char* source_name = "job.spl") {
  SpoolerPrinter* printer = nullptr;
  if (!SpoolerOpenPrinter(queue.c_str(), &printer)) return nullptr;
  SpoolerDocInfo info = {name, "", datatype, source_name};
  if (!SpoolerStartDocument(printer, 1, &info)) {
    SpoolerClosePrinter(printer);
    return nullptr;
  }
  return printer;
}

// Writes each of WRITES in one call. Returns false when a write failed.
bool WriteAll(SpoolerPrinter* printer, const std::vector<Bytes>& writes) {
  for (const Bytes& bytes : writes) {
    uint32_t written = 0;
    if (!SpoolerWrite(printer, bytes.data(), static_cast<uint32_t>(bytes.size()), &written)) {
      return false;
    }
    if (written != bytes.size()) return false;
  }
  return true;
}

struct SpoolerJobCase {
  const char* label;
  std::vector<Bytes> writes;
};

// A job as the sender writes it: a prefix, the header pieces, a page in
// small writes and a one-byte write.
SpoolerJobCase TypicalWrites() {
  return {"Typical",
          {Pattern(24, 1), Pattern(20, 2), Pattern(1, 3), Pattern(37, 4), Pattern(4000, 5),
           Pattern(3, 6)}};
}

// A page of 600 KiB in three copies, each copy sent as a header piece, one
// block of 512 KiB and the rest of the page.
SpoolerJobCase LargePageWrites() {
  SpoolerJobCase job = {"LargePageThreeCopies", {Pattern(30, 7)}};
  Bytes page = Pattern(600 * 1024, 8);
  for (int copy = 0; copy < 3; copy++) {
    job.writes.push_back(Pattern(37, 9 + copy));
    job.writes.emplace_back(page.begin(), page.begin() + 512 * 1024);
    job.writes.emplace_back(page.begin() + 512 * 1024, page.end());
  }
  job.writes.push_back(Pattern(3, 12));
  return job;
}

class CupsQueueSpoolerJob : public CupsQueueTest,
                            public ::testing::WithParamInterface<SpoolerJobCase> {};

TEST_P(CupsQueueSpoolerJob, PrinterReceivesExactlyTheBytesWritten) {
  const SpoolerJobCase& job = GetParam();
  std::string name = std::string("Spooler job ") + job.label;
  SpoolerPrinter* printer = StartQueueDocument(queue_, name.c_str());
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(SpoolerStartPage(printer), 1);
  EXPECT_TRUE(WriteAll(printer, job.writes));
  EXPECT_EQ(SpoolerEndPage(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  ExpectOnePrintedJob(name, JoinBytes(job.writes));
}

INSTANTIATE_TEST_SUITE_P(Jobs, CupsQueueSpoolerJob,
                         ::testing::Values(TypicalWrites(), LargePageWrites()),
                         [](const ::testing::TestParamInfo<SpoolerJobCase>& info) {
                           return info.param.label;
                         });

TEST_F(CupsQueueTest, PrinterReachedOverLocalSocket) {
  ASSERT_FALSE(socket_path_.empty());
  ScopedCupsServer server(socket_path_);
  SpoolerPrinter* printer = StartQueueDocument(queue_, "Over the local socket");
  ASSERT_NE(printer, nullptr);
  Bytes bytes = Pattern(5000, 20);
  EXPECT_TRUE(WriteAll(printer, {bytes}));
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  ExpectOnePrintedJob("Over the local socket", bytes);
}

struct TitleCase {
  const char* label;
  std::optional<std::string> document_name;  // none: a document without a name
  const char* locale;                        // LC_CTYPE while the document starts
  std::string expected;
};

std::vector<TitleCase> TitleCases() {
  return {
      {"Named", "Quarterly report", "C", "Quarterly report"},
      {"UnnamedTakesSourceName", std::nullopt, "C", "job.spl"},
      {"Utf8",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE5\xA0\xB1\xE5\x91\x8A",
       "C.UTF-8",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE5\xA0\xB1\xE5\x91\x8A"},
      {"NotUtf8",
       "Gr\xF6\xDF"
       "e",
       "C", "Gr" + kFffd + kFffd + "e"},
      {"Latin1Locale",
       "Gr\xF6\xDF"
       "e",
       "de_DE.ISO-8859-1",
       "Gr\xC3\xB6\xC3\x9F"
       "e"},
      {"LineEnd", "Report\n", "C", "Report "},
      {"LongerThan255", std::string(254, 'x') + "\xC3\xA9" + std::string(40, 'y'), "C",
       std::string(254, 'x')},
  };
}

class CupsQueueTitle : public CupsQueueTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(CupsQueueTitle, JobIsTitledWithDocumentName) {
  const TitleCase& c = GetParam();
  // The Latin-1 locale is built for the test; the others are always there.
  bool latin1 = strcmp(c.locale, "de_DE.ISO-8859-1") == 0;
  std::string locpath = latin1 ? TestLocalePath("de_DE", "ISO-8859-1", c.locale) : "";
  ScopedCtype ctype(c.locale, latin1 ? locpath.c_str() : nullptr);
  if (!ctype.active) GTEST_SKIP() << "no " << c.locale << " locale could be built here (localedef)";
  SpoolerPrinter* printer =
      StartQueueDocument(queue_, c.document_name ? c.document_name->c_str() : nullptr);
  ASSERT_NE(printer, nullptr);
  Bytes bytes = Pattern(100, 30);
  EXPECT_TRUE(WriteAll(printer, {bytes}));
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  ExpectOnePrintedJob(c.expected, bytes);
}

INSTANTIATE_TEST_SUITE_P(Titles, CupsQueueTitle, ::testing::ValuesIn(TitleCases()),
                         [](const ::testing::TestParamInfo<TitleCase>& info) {
                           return info.param.label;
                         });

struct DatatypeCase {
  const char* label;
  const char* datatype;
  bool accepted;
};

class CupsQueueDatatype : public CupsQueueTest,
                          public ::testing::WithParamInterface<DatatypeCase> {};

TEST_P(CupsQueueDatatype, StartsOnlyKnownFormats) {
  const DatatypeCase& c = GetParam();
  SpoolerPrinter* printer = nullptr;
  ASSERT_EQ(SpoolerOpenPrinter(queue_.c_str(), &printer), 1);
  SpoolerDocInfo info = {"Datatype", "", c.datatype, nullptr};
  std::string err = CaptureStandardError(File("err.txt"), [&] {
    EXPECT_EQ(SpoolerStartDocument(printer, 1, &info), c.accepted ? 1 : 0);
  });
  if (c.accepted) {
    EXPECT_EQ(err, "");
    Bytes bytes = Pattern(700, 40);
    EXPECT_TRUE(WriteAll(printer, {bytes}));
    EXPECT_EQ(SpoolerEndDocument(printer), 1);
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
    ExpectOnePrintedJob("Datatype", bytes);
  } else {
    EXPECT_EQ(err.rfind(kCupsLinePrefix, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
    ExpectNothingQueued();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Datatypes, CupsQueueDatatype,
    ::testing::Values(DatatypeCase{"Raw", "RAW", true}, DatatypeCase{"RawLowerCase", "raw", true},
                      DatatypeCase{"MediaType", "text/plain", true},
                      DatatypeCase{"MediaTypeInAnyCase", "Text/Plain", true},
                      DatatypeCase{"WindowsText", "TEXT", false},
                      DatatypeCase{"WindowsEmf", "NT EMF 1.008", false},
                      DatatypeCase{"NoSubtype", "application/", false},
                      DatatypeCase{"WithParameter", "text/plain; charset=utf-8", false},
                      DatatypeCase{"NotTakenByPrinter", "application/x-zedron-unknown", false}),
    [](const ::testing::TestParamInfo<DatatypeCase>& info) { return info.param.label; });

TEST_F(CupsQueueTest, UnknownQueueFailsOpen) {
  SpoolerPrinter* printer = nullptr;
  std::string err = CaptureStandardError(
      File("err.txt"), [&] { EXPECT_EQ(SpoolerOpenPrinter("zedron-no-such-queue", &printer), 0); });
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(err,
            "zedron: CUPS: cannot open the printer \"zedron-no-such-queue\": The printer or class "
            "does not exist.\n");
  ExpectNothingQueued();
}

TEST_F(CupsQueueTest, ServerNotRunningFailsOpen) {
  ClosedPort closed;
  ASSERT_NE(closed.port, 0);
  // The system's own words for the connection, not libcups' summary.
  struct {
    std::string server;
    const char* reason;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(closed.port), "Connection refused"},
      {File("no-such-server.sock"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    ScopedCupsServer scoped(c.server);
    SpoolerPrinter* printer = nullptr;
    std::string err = CaptureStandardError(
        File("err.txt"), [&] { EXPECT_EQ(SpoolerOpenPrinter(queue_.c_str(), &printer), 0); });
    EXPECT_EQ(printer, nullptr);
    EXPECT_EQ(err,
              "zedron: CUPS: cannot reach the print server " + c.server + ": " + c.reason + "\n");
  }
  ExpectNothingQueued();
}

// The ways a started document is left unfinished.
enum class Abandon { kAbortBeforeWrites, kAbortAfterWrites, kCloseWithoutEnd };

struct AbandonCase {
  const char* label;
  Abandon how;
};

class CupsQueueAbandon : public CupsQueueTest, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(CupsQueueAbandon, JobIsCancelledAndNothingPrints) {
  const AbandonCase& c = GetParam();
  SpoolerPrinter* printer = StartQueueDocument(queue_, c.label);
  ASSERT_NE(printer, nullptr);
  if (c.how != Abandon::kAbortBeforeWrites) {
    EXPECT_TRUE(WriteAll(printer, {Pattern(64 * 1024, 50), Pattern(200 * 1024, 51)}));
  }
  if (c.how != Abandon::kCloseWithoutEnd) {
    EXPECT_EQ(SpoolerAbortDocument(printer), 1);
  }
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  ExpectOneCancelledJob(c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CupsQueueAbandon,
    ::testing::Values(AbandonCase{"AbortBeforeWrites", Abandon::kAbortBeforeWrites},
                      AbandonCase{"AbortAfterWrites", Abandon::kAbortAfterWrites},
                      AbandonCase{"CloseWithoutEnd", Abandon::kCloseWithoutEnd}),
    [](const ::testing::TestParamInfo<AbandonCase>& info) { return info.param.label; });

TEST_F(CupsQueueTest, ProcessExitCancelsOpenJob) {
  EXPECT_EXIT(
      {
        // Held where the leak checker sees it, as a program holds its printer.
        static SpoolerPrinter* printer = StartQueueDocument(queue_, "Left open at exit");
        bool written = printer != nullptr && WriteAll(printer, {Pattern(100 * 1024, 60)});
        fs::remove_all(dir_);
        exit(written ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  ExpectOneCancelledJob("Left open at exit");
}

TEST_F(CupsQueueTest, WriteRefusedByServerFailsAndJobIsCancelled) {
  // The harness's server takes requests of at most 8 MiB.
  SpoolerPrinter* printer = StartQueueDocument(queue_, "Too large");
  ASSERT_NE(printer, nullptr);
  Bytes block = Pattern(256 * 1024, 70);
  std::string err = CaptureStandardError(File("err.txt"), [&] {
    int writes = 0;
    while (writes < 64 && WriteAll(printer, {block})) writes++;
    EXPECT_LT(writes, 64) << "the server took 16 MiB";
    EXPECT_EQ(SpoolerEndDocument(printer), 0);
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  });
  std::vector<QueuedJob> jobs = NewJobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The server's own answer, not the state of the broken connection.
  EXPECT_EQ(err, "zedron: CUPS: the server refused the document of job " +
                     std::to_string(jobs[0].id) + " on \"" + queue_ +
                     "\": Request Entity Too Large\n");
  ExpectOneCancelledJob("Too large");
}

// The program, run end to end: zedron SPOOL NAME-FILE "" PRINTER n.

// Passes the sanitizers' settings on to the program.
std::vector<std::string> ProgramEnvironment(std::vector<std::string> env) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    const char* value = getenv(name);
    if (value != nullptr) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// The Overview's typical job: a prefix, a header asking for two collated
// copies, two pages, and a trailer.
Bytes TypicalSpoolJob() {
  SpoolBuilder job;
  job.Prefix("PJL-PREFIX").JobStart().Byte('c', 1).Word('t', 0).Word('s', 1).Byte('o', 2);
  job.Byte('d', 1).Byte('u', 0).Byte('v', 0).Byte('F', 3).Byte('K', 4).Byte('L', 5);
  job.PageSettings({8, 100, 200, 20, 128, 0, 1}).Data('h', 3000).End();
  job.Word('a', 101).Data('h', 2000).Data('h', 500).End();
  job.EndOfJob().Raw(std::string("TRAILER"));
  return job.bytes;
}

// One page of about 600 KiB, in three copies.
Bytes LargeSpoolJob() {
  SpoolBuilder job;
  job.JobStart().Byte('c', 1).Word('t', 0).Word('s', 1).Byte('o', 3);
  job.PageSettings({});
  for (int record = 0; record < 10; record++) job.Data('h', 61440);
  job.End().EndOfJob();
  return job.bytes;
}

class CupsQueueProgram : public CupsQueueTest {
 protected:
  // Runs zedron on SPOOL with the document name NAME (none when absent) to
  // PRINTER, in ENV.
  ProgramRun RunZedron(const Bytes& spool, const std::optional<std::string>& name,
                       const std::string& printer, const std::vector<std::string>& env) {
    EXPECT_TRUE(WriteBytesToFile(File("job.spl"), spool));
    fs::remove(File("job.nam"));
    if (name) {
      EXPECT_TRUE(WriteBytesToFile(File("job.nam"), Bytes(name->begin(), name->end())));
    }
    return RunProgram(BuiltFile("zedron"), {File("job.spl"), "job.nam", "", printer, "n"}, dir_,
                      ProgramEnvironment(env));
  }

  // Asserts that RUN printed, as lp does, the request id of the one job that
  // the test made.
  void ExpectRequestId(const ProgramRun& run) const {
    std::vector<QueuedJob> jobs = NewJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(run.out,
              "request id is " + queue_ + "-" + std::to_string(jobs[0].id) + " (1 file(s))\n");
  }

  std::vector<std::string> ServerEnvironment(const std::string& locale = "C") const {
    return {"CUPS_SERVER=" + server_, "LC_ALL=" + locale, "HOME=" + dir_};
  }

  // What the same job sends to a file printer.
  Bytes FilePrinterBytes(const Bytes& spool) {
    ProgramRun run =
        RunZedron(spool, "reference", "file:" + File("reference.prn"), ServerEnvironment());
    EXPECT_EQ(run.exit_status, 0);
    return ReadFileBytes(File("reference.prn"));
  }
};

struct ProgramJobCase {
  const char* label;
  Bytes (*spool)();
};

class CupsQueueProgramJob : public CupsQueueProgram,
                            public ::testing::WithParamInterface<ProgramJobCase> {};

TEST_P(CupsQueueProgramJob, PrinterReceivesWhatFilePrinterReceives) {
  Bytes spool = GetParam().spool();
  Bytes expected = FilePrinterBytes(spool);
  ASSERT_FALSE(expected.empty());
  std::string name = std::string("Program job ") + GetParam().label;
  ProgramRun run = RunZedron(spool, name, queue_, ServerEnvironment());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err.find(kCupsLinePrefix), std::string::npos) << run.err;
  ExpectOnePrintedJob(name, expected);
  ExpectRequestId(run);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CupsQueueProgramJob,
                         ::testing::Values(ProgramJobCase{"Typical", TypicalSpoolJob},
                                           ProgramJobCase{"LargePageThreeCopies", LargeSpoolJob}),
                         [](const ::testing::TestParamInfo<ProgramJobCase>& info) {
                           return info.param.label;
                         });

class CupsQueueProgramTitle : public CupsQueueProgram,
                              public ::testing::WithParamInterface<TitleCase> {};

TEST_P(CupsQueueProgramTitle, JobIsTitledWithDocumentName) {
  const TitleCase& c = GetParam();
  Bytes spool = TypicalSpoolJob();
  Bytes expected = FilePrinterBytes(spool);
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> environment = ServerEnvironment(c.locale);
  if (strcmp(c.locale, "de_DE.ISO-8859-1") == 0) {
    // Built for the test: the program finds it through LOCPATH. The C
    // library keeps that search path for good, which the leak checker of a
    // sanitized build is told.
    environment.push_back("LOCPATH=" + TestLocalePath("de_DE", "ISO-8859-1", c.locale));
    std::string suppressions = File("lsan.supp");
    std::string leak = "leak:__argz_add_sep\n";
    ASSERT_TRUE(WriteBytesToFile(suppressions, Bytes(leak.begin(), leak.end())));
    environment.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions);
  }
  ProgramRun run = RunZedron(spool, c.document_name, queue_, environment);
  EXPECT_EQ(run.exit_status, 0);
  ExpectOnePrintedJob(c.expected, expected);
}

INSTANTIATE_TEST_SUITE_P(Titles, CupsQueueProgramTitle, ::testing::ValuesIn(TitleCases()),
                         [](const ::testing::TestParamInfo<TitleCase>& info) {
                           return info.param.label;
                         });

TEST_F(CupsQueueProgram, ServerNamedInClientConfIsUsed) {
  Bytes spool = TypicalSpoolJob();
  Bytes expected = FilePrinterBytes(spool);
  ASSERT_FALSE(expected.empty());
  std::string conf = "ServerName " + server_ + "\n";
  ASSERT_TRUE(WriteBytesToFile(File("client.conf"), Bytes(conf.begin(), conf.end())));
  ProgramRun run = RunZedron(spool, "Through client.conf", queue_,
                             {"CUPS_SERVERROOT=" + dir_, "LC_ALL=C", "HOME=" + dir_});
  EXPECT_EQ(run.exit_status, 0);
  ExpectOnePrintedJob("Through client.conf", expected);
}

TEST_F(CupsQueueProgram, PrinterThatCannotBeOpenedShowsStatus10) {
  // The message for status 10 as the program shows it for a printer that
  // cannot be opened whatever its kind: here a file in a missing folder.
  ProgramRun reference = RunZedron(TypicalSpoolJob(), "Not opened",
                                   "file:" + File("no-such-folder/out.prn"), ServerEnvironment());
  ASSERT_EQ(reference.exit_status, 1);
  ASSERT_FALSE(reference.err.empty());

  ClosedPort closed;
  ASSERT_NE(closed.port, 0);
  std::string down = "127.0.0.1:" + std::to_string(closed.port);
  struct {
    const char* label;
    std::string server;
    std::string queue;
    std::string line;
  } cases[] = {
      {"UnknownQueue", server_, "zedron-no-such-queue",
       "zedron: CUPS: cannot open the printer \"zedron-no-such-queue\": The printer or class does "
       "not exist.\n"},
      {"ServerNotRunning", down, queue_,
       "zedron: CUPS: cannot reach the print server " + down + ": Connection refused\n"},
      {"UnknownQueueOfInstance", server_, "zedron-no-such-queue/second",
       "zedron: CUPS: cannot open the printer \"zedron-no-such-queue/second\": The printer or "
       "class does not exist.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRun run = RunZedron(TypicalSpoolJob(), "Not opened", c.queue,
                               {"CUPS_SERVER=" + c.server, "LC_ALL=C", "HOME=" + dir_});
    EXPECT_EQ(run.exit_status, 1);
    // The reference's own first line reports the missing folder.
    EXPECT_EQ(run.err, c.line + reference.err.substr(reference.err.find('\n') + 1));
  }
  ExpectNothingQueued();
}

// Where an lpoptions file is read from: the client's configuration folder
// (CUPS_SERVERROOT) or the user's own (~/.cups).
enum class OptionsFile { kServerRoot, kHome };

struct SavedOptionsCase {
  const char* label;
  const char* instance;  // appended to the queue's name
  OptionsFile file;
  const char* line;  // the file's line, after "Dest QUEUE"
  int priority;      // the job-priority the job must get
};

class CupsQueueSavedOptions : public CupsQueueProgram,
                              public ::testing::WithParamInterface<SavedOptionsCase> {};

TEST_P(CupsQueueSavedOptions, JobCarriesTheDestinationsOptions) {
  const SavedOptionsCase& c = GetParam();
  Bytes spool = TypicalSpoolJob();
  Bytes expected = FilePrinterBytes(spool);
  ASSERT_FALSE(expected.empty());
  fs::create_directories(File("client"));
  fs::create_directories(File("home/.cups"));
  std::string options = "Dest " + queue_ + c.line + "\n";
  std::string path =
      c.file == OptionsFile::kServerRoot ? File("client/lpoptions") : File("home/.cups/lpoptions");
  ASSERT_TRUE(WriteBytesToFile(path, Bytes(options.begin(), options.end())));

  std::string name = std::string("Saved options ") + c.label;
  ProgramRun run = RunZedron(spool, name, queue_ + c.instance,
                             {"CUPS_SERVER=" + server_, "CUPS_SERVERROOT=" + File("client"),
                              "HOME=" + File("home"), "LC_ALL=C"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err.find(kCupsLinePrefix), std::string::npos) << run.err;
  ExpectOnePrintedJob(name, expected);
  ExpectRequestId(run);  // the queue's name, without the instance
  std::vector<QueuedJob> jobs = NewJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(JobInteger(jobs[0].id, "job-priority"), c.priority);
}

// The queue's own default priority is 50.
INSTANTIATE_TEST_SUITE_P(
    Destinations, CupsQueueSavedOptions,
    ::testing::Values(SavedOptionsCase{"Instance", "/second", OptionsFile::kServerRoot,
                                       "/second job-priority=70", 70},
                      SavedOptionsCase{"InstanceOfTheUser", "/second", OptionsFile::kHome,
                                       "/second job-priority=65", 65},
                      SavedOptionsCase{"UserDefaults", "", OptionsFile::kHome, " job-priority=60",
                                       60},
                      SavedOptionsCase{"QueueWithoutInstanceOptions", "", OptionsFile::kServerRoot,
                                       "/second job-priority=70", 50},
                      SavedOptionsCase{"InstanceNeverSaved", "/third", OptionsFile::kServerRoot,
                                       "/second job-priority=70", 50}),
    [](const ::testing::TestParamInfo<SavedOptionsCase>& info) { return info.param.label; });

TEST_F(CupsQueueProgram, ServerKilledMidDocumentFailsWithStatus10) {
  std::string server = EnvironmentValue("ZEDRON_CUPS_DOOMED_SERVER");
  int pid = atoi(EnvironmentValue("ZEDRON_CUPS_DOOMED_PID").c_str());
  std::string spool_dir = EnvironmentValue("ZEDRON_CUPS_DOOMED_SPOOL");
  if (server.empty() || pid <= 0 || spool_dir.empty()) {
    if (!EnvironmentValue("CI").empty()) FAIL() << "no server to kill: run tools/cups-test.sh";
    GTEST_SKIP() << "no server to kill: run tools/cups-test.sh";
  }
  // The reference's own first line reports the missing folder.
  ProgramRun reference = RunZedron(TypicalSpoolJob(), "Killed",
                                   "file:" + File("no-such-folder/out.prn"), ServerEnvironment());
  ASSERT_EQ(reference.exit_status, 1);

  // About 120 MB in 200 copies of one page, from a spool file of 600 KiB.
  SpoolBuilder job;
  job.JobStart().Byte('c', 1).Word('t', 0).Word('s', 1).Byte('o', 200);
  job.PageSettings({});
  for (int record = 0; record < 10; record++) job.Data('h', 61440);
  job.End().EndOfJob();

  // The server writes a document it is receiving to a file of eight hex
  // digits in its spool folder; the first bytes there mean the job is
  // mid-document.
  std::atomic<bool> done(false);
  std::atomic<bool> killed(false);
  std::thread killer([&] {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && !killed && std::chrono::steady_clock::now() < give_up) {
      std::error_code error;
      for (const fs::directory_entry& entry : fs::directory_iterator(spool_dir, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() == 8 && name.find_first_not_of("0123456789abcdef") == std::string::npos &&
            entry.is_regular_file(error) && entry.file_size(error) > 0 && !error) {
          killed = kill(pid, SIGKILL) == 0;
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  auto began = std::chrono::steady_clock::now();
  ProgramRun run =
      RunZedron(job.bytes, "Killed", queue_, {"CUPS_SERVER=" + server, "LC_ALL=C", "HOME=" + dir_});
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
          .count();
  done = true;
  killer.join();
  ASSERT_TRUE(killed) << "the job never reached the server's document: " << run.err;

  // The write fails at once with the system's reason; the job cannot be
  // cancelled on a server that is gone, and says so. The spool file stays,
  // as the delete choice asked, and the notice of that came first.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_LT(seconds, 30);
  std::string notice = "ZEDRON.exe\n" + File("job.spl") + "\nThis file isn't deleted.\n";
  std::string prefix = notice + "zedron: CUPS: cannot send the document of job ";
  ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  size_t id_end = run.err.find(' ', prefix.size());
  ASSERT_NE(id_end, std::string::npos) << run.err;
  std::string job_on =
      "job " + run.err.substr(prefix.size(), id_end - prefix.size()) + " on \"" + queue_ + "\"";
  // The cancel's connection may still reach the dying server before it is
  // gone, so it can fail either way too.
  std::vector<std::string> allowed;
  for (const char* reason :
       {"Connection reset by peer", "Broken pipe", "the server closed the connection"}) {
    for (const char* cancel_reason :
         {"Connection refused", "Connection reset by peer", "Broken pipe"}) {
      allowed.push_back(notice + "zedron: CUPS: cannot send the document of " + job_on + ": " +
                        reason + "\n" + "zedron: CUPS: cannot cancel " + job_on + ": " +
                        cancel_reason + "\n" + reference.err.substr(reference.err.find('\n') + 1));
    }
  }
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), run.err), allowed.end()) << run.err;
  EXPECT_TRUE(fs::exists(File("job.spl")));
  ExpectNothingQueued();
}

TEST_F(CupsQueueProgram, JobThatFailsAfterStartIsCancelled) {
  // The body breaks the record format after the document has started.
  SpoolBuilder broken;
  broken.JobStart().Byte('c', 1).Raw(std::string("not a record")).EndOfJob();
  ProgramRun reference =
      RunZedron(broken.bytes, "Broken", "file:" + File("broken.prn"), ServerEnvironment());
  ASSERT_EQ(reference.exit_status, 1);
  ASSERT_FALSE(reference.err.empty());

  ProgramRun run = RunZedron(broken.bytes, "Broken", queue_, ServerEnvironment());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, reference.err);
  ExpectOneCancelledJob("Broken");
}

// SIGTERM in the middle of a large document: the send ends at once with the
// message for status 10 and exit status 1, the job is cancelled, nothing
// reaches the printer, and the spool file stays.
TEST_F(CupsQueueProgram, SignalMidDocumentCancelsTheJob) {
  ProgramRun reference = RunZedron(TypicalSpoolJob(), "Interrupted",
                                   "file:" + File("no-such-folder/out.prn"), ServerEnvironment());
  ASSERT_EQ(reference.exit_status, 1);
  std::string message = reference.err.substr(reference.err.find('\n') + 1);

  // About 120 MB in 200 copies of one page, from a spool file of 600 KiB.
  SpoolBuilder job;
  job.JobStart().Byte('c', 1).Word('t', 0).Word('s', 1).Byte('o', 200);
  job.PageSettings({});
  for (int record = 0; record < 10; record++) job.Data('h', 61440);
  job.End().EndOfJob();
  ASSERT_TRUE(WriteBytesToFile(File("job.spl"), job.bytes));
  ASSERT_TRUE(WriteBytesToFile(File("job.nam"), Bytes{'I', 'n', 't'}));

  // Signalled once the job exists: its document is then under way.
  auto under_way = [&] { return !NewJobs().empty(); };
  double seconds = -1;
  ProgramRun run =
      RunProgramAndTerminate(BuiltFile("zedron"), {File("job.spl"), "job.nam", "", queue_, "y"},
                             dir_, ProgramEnvironment(ServerEnvironment()), under_way, &seconds);
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 5);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.size() >= message.size() &&
              run.err.compare(run.err.size() - message.size(), message.size(), message) == 0)
      << run.err;
  EXPECT_EQ(ReadFileBytes(File("job.spl")), job.bytes) << run.err;
  ExpectOneCancelledJob("Int");
}

}  // namespace
