// SPDX-License-Identifier: Apache-2.0
// The built printer application zedron-printer-app, run as a real server:
// each test starts it through a program link of a name of its own (the
// server's local socket is named after it), on a free loopback port, with a
// state file and spool folder in a folder of the test's own; it is ready
// when it answers HTTP and is stopped with SIGTERM. Small socket listeners
// in the test stand in for the printers. What a printer receives is compared
// with examples/typical.prn and with what the CUPS filter writes for the
// same job and options.
//
// The test whose name holds CupsQueue prints through a queue of the private
// CUPS server that tools/cups-test.sh starts, whose device is the
// application's printer URI.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/message_texts.h"
#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kExampleSpool[] = ZEDRON_SOURCE_DIR "/examples/typical.spl";
constexpr char kExamplePrinted[] = ZEDRON_SOURCE_DIR "/examples/typical.prn";
constexpr char kSpoolType[] = "application/vnd.zedron-spool";
// The English texts of the message file shipped beside the program.

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A loopback TCP port that nothing listens on now.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// A network printer stand-in: accepts connections on a loopback port and
// keeps the bytes of each, one job per connection, reading at most
// BYTES_PER_SECOND when that is not 0.
class DeviceListener {
 public:
  explicit DeviceListener(size_t bytes_per_second = 0) : rate_(bytes_per_second) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        listen(fd_, 8) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~DeviceListener() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  DeviceListener(const DeviceListener&) = delete;
  DeviceListener& operator=(const DeviceListener&) = delete;

  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  // The jobs received whole so far.
  std::vector<Bytes> Jobs() {
    std::lock_guard<std::mutex> lock(lock_);
    return jobs_;
  }
  // The bytes of the connection being read now.
  size_t BytesOfCurrentJob() const { return current_; }

  // The jobs received whole that carried bytes: the server opens the device
  // before it looks at a document, so a job that it aborts may leave a
  // connection that closed without one.
  std::vector<Bytes> JobsWithBytes() {
    std::vector<Bytes> printed;
    for (Bytes& job : Jobs()) {
      if (!job.empty()) printed.push_back(std::move(job));
    }
    return printed;
  }
  // Waits up to 20 seconds for COUNT jobs that carried bytes; returns them.
  std::vector<Bytes> WaitForJobsWithBytes(size_t count) {
    auto end = Clock::now() + std::chrono::seconds(20);
    while (JobsWithBytes().size() < count && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return JobsWithBytes();
  }
  // Waits up to SECONDS for COUNT jobs; returns them.
  std::vector<Bytes> WaitForJobs(size_t count, int seconds = 20) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Jobs().size() < count && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Jobs();
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting = {fd_, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      int connection = accept(fd_, nullptr, nullptr);
      if (connection < 0) continue;
      Bytes job;
      current_ = 0;
      uint8_t block[16384];
      auto start = Clock::now();
      while (!stop_) {
        pollfd reading = {connection, POLLIN, 0};
        if (poll(&reading, 1, 100) <= 0) continue;
        size_t want = sizeof(block);
        if (rate_ != 0) {
          // Read no faster than the rate: wait until the time for the bytes
          // read so far has passed.
          auto due = start + std::chrono::microseconds(job.size() * 1000000 / rate_);
          std::this_thread::sleep_until(due);
          want = std::min(want, rate_ / 16);
        }
        ssize_t got = read(connection, block, want);
        if (got <= 0) break;
        job.insert(job.end(), block, block + got);
        current_ = job.size();
      }
      close(connection);
      std::lock_guard<std::mutex> lock(lock_);
      jobs_.push_back(std::move(job));
    }
  }

  size_t rate_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<size_t> current_ = 0;
  std::mutex lock_;
  std::vector<Bytes> jobs_;
  std::thread thread_;
};

// What the server says of one job.
struct JobStatus {
  int state = 0;  // IPP job-state; 0 when the job is unknown
  std::string message;
  std::vector<std::string> reasons;
  int impressions = -1;
  int impressions_completed = -1;
};

constexpr int kJobCanceled = IPP_JSTATE_CANCELED;
constexpr int kJobAborted = IPP_JSTATE_ABORTED;
constexpr int kJobCompleted = IPP_JSTATE_COMPLETED;

class PrinterAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (fs::temp_directory_path() / "zedron-printer-app-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    chmod(folder_.c_str(), 0755);
    // The server's local socket is named after the program: a name of this
    // run's own.
    static int runs = 0;
    name_ = "zpa-test-" + std::to_string(getpid()) + "-" + std::to_string(runs++);
    link_ = folder_ + "/" + name_;
    ASSERT_EQ(symlink(BuiltFile("zedron-printer-app").c_str(), link_.c_str()), 0);
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    StartServer();
  }

  void TearDown() override {
    StopServer();
    if (HasFailure()) {
      std::string log = Text(ReadFileBytes(folder_ + "/server.log"));
      if (log.size() > 20000) log = log.substr(log.size() - 20000);
      std::cerr << "The server's log ends:\n" << log << "\n";
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The environment of the server and of its clients. Under the
  // sanitizers, what PAPPL and libcups keep until the process ends is not
  // reported as a leak.
  std::vector<std::string> Environment() const {
    return {"HOME=" + folder_,
            "TMPDIR=" + folder_,
            "LANG=C",
            "PATH=/usr/bin:/bin",
            "LSAN_OPTIONS=suppressions=" ZEDRON_SOURCE_DIR "/testing/lsan-suppressions.txt",
            "UBSAN_OPTIONS=print_stacktrace=1"};
  }

  void StartServer() {
    std::vector<std::string> args = {
        name_, "server",
        "-o",  "server-port=" + std::to_string(port_),
        "-o",  "spool-directory=" + folder_ + "/spool",
        "-o",  "state-file=" + folder_ + "/state",
        "-o",  "log-file=" + folder_ + "/server.log",
        "-o",  "log-level=debug",
    };
    std::vector<std::string> env = Environment();
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& entry : env) envp.push_back(entry.data());
      envp.push_back(nullptr);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      execve(link_.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    auto end = Clock::now() + std::chrono::seconds(15);
    while (!Answers("/") && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(Answers("/")) << "the server does not answer on port " << port_;
  }

  // Stops the server with SIGTERM; kills it when it has not ended in 15 s.
  // The local socket that a stopped server leaves behind is removed.
  void StopServer() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    auto end = Clock::now() + std::chrono::seconds(15);
    int status = 0;
    while (waitpid(server_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        ADD_FAILURE() << "the server did not end on SIGTERM";
        kill(server_, SIGKILL);
        waitpid(server_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server_ = -1;
    unlink(("/run/" + name_ + ".sock").c_str());
  }

  // The HTTP status of a GET of PATH, with the page in *PAGE; 0 when the
  // server does not answer.
  int Get(const std::string& path, std::string* page = nullptr) {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
    if (http == nullptr) return 0;
    int code = 0;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, ("127.0.0.1:" + std::to_string(port_)).c_str());
    if (httpGet(http, path.c_str()) == 0) {
      http_status_t status;
      while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
      }
      code = status;
      char block[4096];
      ssize_t got;
      while ((got = httpRead2(http, block, sizeof(block))) > 0) {
        if (page != nullptr) page->append(block, static_cast<size_t>(got));
      }
    }
    httpClose(http);
    return code;
  }

  bool Answers(const std::string& path) { return Get(path) == HTTP_STATUS_OK; }

  // Posts the form of the page at PATH with FIELDS (NAME=VALUE&...) and the
  // page's session token, as a browser does; returns the answer's page.
  std::string PostForm(const std::string& path, const std::string& fields) {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
    if (http == nullptr) return "";
    auto read_page = [&](std::string* page, std::string* cookie) {
      http_status_t status;
      while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
      }
      if (cookie != nullptr) {
        const char* set = httpGetCookie(http);
        *cookie = set != nullptr ? std::string(set).substr(0, std::string(set).find(';')) : "";
      }
      char block[4096];
      ssize_t got;
      while ((got = httpRead2(http, block, sizeof(block))) > 0) {
        page->append(block, static_cast<size_t>(got));
      }
    };
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    std::string form_page;
    std::string cookie;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, host.c_str());
    if (httpGet(http, path.c_str()) == 0) read_page(&form_page, &cookie);
    const std::string mark = "name=\"session\" value=\"";
    size_t at = form_page.find(mark);
    std::string session =
        at == std::string::npos
            ? ""
            : form_page.substr(at + mark.size(),
                               form_page.find('"', at + mark.size()) - at - mark.size());
    std::string body = "session=" + session + "&" + fields;
    std::string answer;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, host.c_str());
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    httpSetCookie(http, cookie.c_str());
    httpSetLength(http, body.size());
    if (httpPost(http, path.c_str()) == 0 &&
        httpWrite2(http, body.data(), body.size()) == static_cast<ssize_t>(body.size())) {
      read_page(&answer, nullptr);
    }
    httpClose(http);
    return answer;
  }

  std::string PrinterUri(const std::string& printer = "office") const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + printer;
  }

  // Runs the program's client subcommand ARGS; fails the test when it fails.
  ProgramRun Client(const std::vector<std::string>& args) {
    ProgramRun run = RunProgram(link_, args, folder_, Environment(), 60);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return run;
  }

  void AddPrinter(const std::string& printer, const std::string& device_uri) {
    Client({"add", "-d", printer, "-m", "zedron", "-v", device_uri});
  }

  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = folder_ + "/" + name;
    EXPECT_TRUE(WriteBytesToFile(path, bytes));
    return path;
  }

  // Submits FILE to PRINTER with the program's submit and OPTIONS (-o each).
  // Returns the job's id, or 0.
  int Submit(const std::string& file, const std::vector<std::string>& options = {},
             const std::string& printer = "office") {
    std::vector<std::string> args = {"submit", "-d", printer};
    for (const std::string& option : options) {
      args.push_back("-o");
      args.push_back(option);
    }
    args.push_back(file);
    ProgramRun run = Client(args);
    // It prints PRINTER-ID.
    size_t dash = run.out.rfind('-');
    return dash == std::string::npos ? 0 : atoi(run.out.c_str() + dash + 1);
  }

  // Sends FILE of TYPE with ipptool's Print-Job. Returns the job's id, or 0.
  int SubmitWithIpptool(const std::string& file, const std::string& type) {
    ProgramRun run =
        RunProgram("/usr/bin/ipptool",
                   {"-tv", "-f", file, "-d", "filetype=" + type, PrinterUri(), "print-job.test"},
                   folder_, Environment(), 60);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    size_t at = run.out.find("job-id (integer) = ");
    return at == std::string::npos ? 0 : atoi(run.out.c_str() + at + 19);
  }

  // Sends an IPP request for job JOB of PRINTER; returns the response.
  ipp_t* JobRequest(ipp_op_t operation, int job, const std::string& printer = "office") {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return nullptr;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
    httpClose(http);
    return response;
  }

  // Sends an IPP request OPERATION for PRINTER; returns the response.
  ipp_t* PrinterRequest(ipp_op_t operation, const std::string& printer) {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return nullptr;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
    httpClose(http);
    return response;
  }

  JobStatus QueryJob(int job, const std::string& printer = "office") {
    JobStatus status;
    ipp_t* response = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, job, printer);
    if (response == nullptr) return status;
    ipp_attribute_t* attr;
    if ((attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) != nullptr) {
      status.state = ippGetInteger(attr, 0);
    }
    if ((attr = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT)) != nullptr) {
      status.message = ippGetString(attr, 0, nullptr);
    }
    if ((attr = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) != nullptr) {
      for (int i = 0; i < ippGetCount(attr); i++) {
        status.reasons.push_back(ippGetString(attr, i, nullptr));
      }
    }
    if ((attr = ippFindAttribute(response, "job-impressions", IPP_TAG_INTEGER)) != nullptr) {
      status.impressions = ippGetInteger(attr, 0);
    }
    if ((attr = ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER)) !=
        nullptr) {
      status.impressions_completed = ippGetInteger(attr, 0);
    }
    ippDelete(response);
    return status;
  }

  // Waits up to SECONDS for job JOB to end; returns what the server says.
  JobStatus WaitForJobEnd(int job, int seconds = 30, const std::string& printer = "office") {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    JobStatus status = QueryJob(job, printer);
    while (status.state < kJobCanceled && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      status = QueryJob(job, printer);
    }
    return status;
  }

  // Waits up to SECONDS for job JOB to end with a message of its own: a job
  // that PAPPL aborts gets it from the application a moment later.
  JobStatus WaitForJobMessage(int job, int seconds = 30) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    JobStatus status = WaitForJobEnd(job, seconds);
    while (status.message == "Job aborted." && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      status = QueryJob(job);
    }
    return status;
  }

  // What the CUPS filter writes for the spool file FILE with COPIES and
  // OPTIONS.
  Bytes FilterBytes(const std::string& file, const std::string& copies,
                    const std::string& options) {
    ProgramRun run = RunProgram(BuiltFile("zedrontoraw"),
                                {"1", "user", "title", copies, options, file}, folder_, {"LANG=C"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return Bytes(run.out.begin(), run.out.end());
  }

  std::string folder_;
  std::string name_;
  std::string link_;
  int port_ = 0;
  pid_t server_ = -1;
};

bool HasReason(const JobStatus& status, const std::string& reason) {
  for (const std::string& have : status.reasons) {
    if (have == reason) return true;
  }
  return false;
}

TEST_F(PrinterAppTest, ExampleArrivesByteForByteFromSubmitAndIpptool) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  const Bytes expected = ReadFileBytes(kExamplePrinted);
  ASSERT_FALSE(expected.empty());

  std::vector<int> jobs = {
      Submit(kExampleSpool),
      SubmitWithIpptool(kExampleSpool, kSpoolType),
      SubmitWithIpptool(kExampleSpool, "application/octet-stream"),
  };
  for (int job : jobs) {
    SCOPED_TRACE("job " + std::to_string(job));
    ASSERT_NE(job, 0);
    JobStatus status = WaitForJobEnd(job);
    EXPECT_EQ(status.state, kJobCompleted) << status.message;
    // Two pages in two copies, counted once each.
    EXPECT_EQ(status.impressions, 4);
    EXPECT_EQ(status.impressions_completed, 4);
  }
  std::vector<Bytes> received = printer.WaitForJobs(3);
  ASSERT_EQ(received.size(), 3u);
  for (const Bytes& job : received) EXPECT_EQ(job, expected);
}

struct RequestCase {
  std::vector<std::string> options;  // the job's attributes, as submit takes them
  const char* copies;                // the filter's COPIES
  const char* filter_options;        // the filter's OPTIONS
  int impressions;                   // pages sent
};

TEST_F(PrinterAppTest, CopiesOrderAndRangesArriveAsTheFilterSendsThem) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  // Three pages, so that a range and an order show.
  SpoolBuilder builder;
  builder.Prefix("JOB PREFIX\r\n").JobStart().Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', 2);
  builder.Byte('d', 3).Byte('u', 0).Byte('v', 4).PageSettings({9, 4800, 6600, 21, 130, 1, 2});
  builder.Data('h', 100).End();
  builder.Word('a', 4900).Data('h', 20).End();
  builder.Word('a', 5000).Data('h', 30).End();
  builder.EndOfJob().Raw("JOB TRAILER\r\n");
  std::string spool = WriteFile("three.spl", builder.bytes);

  const RequestCase cases[] = {
      {{"copies=3"}, "3", "", 18},
      {{"zedron-page-ranges=2"}, "1", "page-ranges=2", 2},
      {{"zedron-page-ranges=3,1-1"}, "1", "page-ranges=3,1-1", 4},
      {{"zedron-collate=false", "zedron-output-order=reverse", "copies=2"},
       "2",
       "collate=false outputorder=reverse",
       12},
      {{"zedron-collate=job", "zedron-output-order=job", "zedron-page-ranges=all"}, "1", "", 6},
  };
  size_t done = 0;
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.filter_options + std::string(" copies ") + c.copies);
    int job = Submit(spool, c.options);
    JobStatus status = WaitForJobEnd(job);
    EXPECT_EQ(status.state, kJobCompleted) << status.message;
    EXPECT_EQ(status.impressions_completed, c.impressions);
    std::vector<Bytes> received = printer.WaitForJobs(++done);
    ASSERT_EQ(received.size(), done);
    EXPECT_EQ(received.back(), FilterBytes(spool, c.copies, c.filter_options));
  }
}

struct RefusedCase {
  const char* name;
  Bytes document;
  const char* type;     // sent with ipptool; null: with the program's submit
  const char* message;  // the job's message begins so; null: any message
  bool format_error;    // the job has document-format-error
  bool with_reason;     // the message ends with the reason in parentheses
};

// A PWG raster document of one small page.
Bytes PwgRaster(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG("iso_a4_210x297mm"), "black_1", 10, 10,
                          "one-sided", nullptr);
  cupsRasterWriteHeader2(raster, &header);
  std::vector<unsigned char> line(header.cupsBytesPerLine, 0);
  for (unsigned y = 0; y < header.cupsHeight; y++) {
    cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
  }
  cupsRasterClose(raster);
  close(fd);
  return ReadFileBytes(path);
}

// The job's message for a document of TYPE that is not a spool file.
std::string Refusal(const std::string& type) {
  return "The printer prints only zedron spool files (application/vnd.zedron-spool); a document "
         "of type " +
         type + " cannot be printed.";
}

TEST_F(PrinterAppTest, BadDocumentsAreAbortedWithTheirReasonAndPrintingGoesOn) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  Bytes example = ReadFileBytes(kExampleSpool);
  Bytes damaged(example.begin(), example.begin() + 60);  // a record runs past the end
  const Bytes png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes truncated_png = png_signature;
  truncated_png.insert(truncated_png.end(), {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0});
  // A sound PNG of one pixel: the application's own filter refuses it
  // before PAPPL's image code reads it.
  const Bytes png = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                     0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                     0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
                     0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f,
                     0x0f, 0x00, 0x02, 0x87, 0x01, 0x80, 0xeb, 0x47, 0xba, 0x92, 0x00, 0x00,
                     0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const Bytes pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'};
  const Bytes text = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'p', 'r', 'i', 'n', 't', 'e', 'r', '\n'};
  const Bytes postscript = {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', '\n'};
  const Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  Bytes random(3000);
  uint32_t seed = 12345;
  for (uint8_t& byte : random) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  const std::string raster_type = "image/pwg-raster";
  const std::string untyped = "application/octet-stream (data of no type that the printer knows)";
  const std::string refused[] = {
      Refusal("image/png"),        Refusal("application/pdf"),
      Refusal("text/plain"),       Refusal(untyped),
      Refusal("image/jpeg"),       Refusal("application/postscript"),
      Refusal("image/pwg-raster"),
  };
  const RefusedCase cases[] = {
      {"picture.png", png, "image/png", refused[0].c_str(), true, false},
      {"damaged.spl", damaged, kSpoolType, kEnglishStatus6, true, true},
      {"damaged-untyped.spl", damaged, nullptr, kEnglishStatus6, true, true},
      {"document.pdf", pdf, "application/pdf", refused[1].c_str(), true, false},
      {"submitted.pdf", pdf, nullptr, refused[1].c_str(), true, false},
      {"notes.txt", text, "text/plain", refused[2].c_str(), true, false},
      {"submitted.txt", text, nullptr, refused[3].c_str(), true, false},
      {"random.bin", random, nullptr, refused[3].c_str(), true, false},
      {"submitted.png", png, nullptr, refused[0].c_str(), true, false},
      {"photo.jpg", jpeg, nullptr, refused[4].c_str(), true, false},
      {"page.ps", postscript, nullptr, refused[5].c_str(), true, false},
      {"page.pwg", PwgRaster(folder_ + "/page.pwg"), raster_type.c_str(), refused[6].c_str(), true,
       false},
      {"not-a.png", Bytes{'n', 'o', 't', ' ', 'P', 'N', 'G', '\n'}, "image/png", refused[0].c_str(),
       true, false},
      {"truncated.png", truncated_png, "image/png", refused[0].c_str(), true, false},
  };
  size_t printed = 0;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteFile(c.name, c.document);
    int job = c.type != nullptr ? SubmitWithIpptool(path, c.type) : Submit(path);
    ASSERT_NE(job, 0);
    JobStatus status = WaitForJobMessage(job);
    EXPECT_EQ(status.state, kJobAborted);
    EXPECT_FALSE(status.message.empty());
    if (c.message != nullptr) {
      EXPECT_EQ(status.message.rfind(c.message, 0), 0u) << status.message;
    }
    if (c.with_reason) {
      // "MESSAGE (REASON)", the reason without the server's own path.
      std::string after = status.message.substr(std::min(status.message.size(), strlen(c.message)));
      EXPECT_EQ(after.rfind(" (", 0), 0u) << status.message;
      EXPECT_GT(after.size(), 3u) << status.message;
      EXPECT_EQ(after.back(), ')') << status.message;
      EXPECT_EQ(status.message.find(folder_), std::string::npos) << status.message;
    } else if (c.message != nullptr) {
      EXPECT_EQ(status.message, c.message);
    }
    if (c.format_error) {
      EXPECT_TRUE(HasReason(status, "document-format-error"));
    }

    // The server still answers and prints the next job whole.
    EXPECT_TRUE(Answers("/"));
    int next = Submit(kExampleSpool);
    EXPECT_EQ(WaitForJobEnd(next).state, kJobCompleted);
    printed++;
    std::vector<Bytes> received = printer.WaitForJobsWithBytes(printed);
    ASSERT_EQ(received.size(), printed);
    EXPECT_EQ(received.back(), ReadFileBytes(kExamplePrinted));
  }
  // Nothing of a damaged spool file reached the printer: every job that it
  // received whole with bytes is the example.
  for (const Bytes& job : printer.JobsWithBytes()) {
    EXPECT_EQ(job, ReadFileBytes(kExamplePrinted));
  }
}

TEST_F(PrinterAppTest, SubmitDashNPrintsThatManyCopiesOrSaysHow) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  ProgramRun run = Client({"submit", "-d", "office", "-n", "2", kExampleSpool});
  size_t dash = run.out.rfind('-');
  ASSERT_NE(dash, std::string::npos) << run.out;
  JobStatus status = WaitForJobEnd(atoi(run.out.c_str() + dash + 1));
  EXPECT_EQ(status.state, kJobCompleted) << status.message;
  // Two pages, the spool file's two copies, twice.
  EXPECT_EQ(status.impressions_completed, 8);
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], FilterBytes(kExampleSpool, "2", ""));

  for (const char* count : {"0", "many"}) {
    ProgramRun refused = RunProgram(link_, {"submit", "-d", "office", "-n", count, kExampleSpool},
                                    folder_, Environment(), 60);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, std::string("zedron-printer-app: -n takes a copy count from 1 to 999, "
                                       "not '") +
                               count + "'; or give the copies as -o copies=N\n");
  }
}

TEST_F(PrinterAppTest, TheDriversOptionsHaveReadableLabels) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  ProgramRun run = Client({"options", "-d", "office"});
  for (const char* line :
       {"  -n COPIES or -o copies=COPIES  copies, 1 to 999, times the spool file's own count\n",
        "  -o zedron-collate=VALUE  Collate copies: job (As the spool file says, the default), "
        "true (Collated), false (Uncollated)\n",
        "  -o zedron-output-order=VALUE  Page order: job (As the spool file says, the default), "
        "normal (First page first), reverse (Last page first)\n",
        "  -o zedron-page-ranges=VALUE  Pages: all (All pages, the default), or page numbers and "
        "ranges such as 1-3,7\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }

  // The printing defaults page labels the options and their values, and
  // shows none that changes nothing for a spool file.
  std::string page;
  ASSERT_EQ(Get("/office/printing", &page), HTTP_STATUS_OK);
  for (const char* label : {"<th>Collate copies:</th>", "<th>Page order:</th>",
                            ">Last page first</option>", ">As the spool file says</option>"}) {
    EXPECT_NE(page.find(label), std::string::npos) << label;
  }
  for (const char* row : {"zedron-collate:", "Orientation:", "Print Quality:", "Scaling:",
                          "Optimize For:", "Resolution:", "Print Mode:", "Media:"}) {
    EXPECT_EQ(page.find(row), std::string::npos) << row;
  }

  // A default chosen there is saved, and a value that is not one is refused.
  std::string saved = PostForm("/office/printing", "zedron-output-order=reverse");
  EXPECT_NE(saved.find("Changes saved."), std::string::npos) << saved;
  EXPECT_NE(saved.find("<option value=\"reverse\" selected>"), std::string::npos);
  std::string refused = PostForm("/office/printing", "zedron-output-order=sideways");
  EXPECT_NE(refused.find("Bad printer defaults."), std::string::npos) << refused;
  EXPECT_NE(refused.find("<option value=\"reverse\" selected>"), std::string::npos);
}

// A test of CUPS's IPP suites that only PAPPL 1.3.1 can put right; the
// README lists them with the same reasons.
struct PapplsOwnFailure {
  const char* suite;
  const char* test;  // as ipptool shows it, cut at its column
  const char* reason;
};

const PapplsOwnFailure kPapplsOwnFailures[] = {
    {"get-printer-attributes-suite.test",
     "Get-Printer-Attributes (requested-attributes='media-col-database')",
     "PAPPL answers requested-attributes=media-col-database with every attribute"},
};

// What one ipptool run says of each test: its name and PASS, FAIL or SKIP.
std::vector<std::pair<std::string, std::string>> IpptoolResults(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> results;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    start = end + 1;
    for (const char* result : {"PASS", "FAIL", "SKIP"}) {
      std::string mark = std::string("[") + result + "]";
      if (line.size() <= mark.size() || line.compare(line.size() - mark.size(), mark.size(), mark))
        continue;
      std::string name = line.substr(0, line.size() - mark.size());
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      results.emplace_back(name, result);
    }
  }
  return results;
}

TEST_F(PrinterAppTest, IppSuitesPassButForPapplsOwnFailures) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  // printer-up-time must be above 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (const char* suite : {"ipp-1.1.test", "ipp-2.0.test", "get-printer-attributes-suite.test"}) {
    SCOPED_TRACE(suite);
    ProgramRun run = RunProgram("/usr/bin/ipptool",
                                {"-tI", "-f", kExampleSpool, "-d",
                                 std::string("filetype=") + kSpoolType, PrinterUri(), suite},
                                folder_, Environment(), 170);
    auto results = IpptoolResults(run.out);
    ASSERT_FALSE(results.empty()) << run.out << run.err;
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const auto& [name, result] : results) {
      if (result == "PASS") passed++;
      if (result == "SKIP") skipped++;
      if (result != "FAIL") continue;
      failed++;
      bool pappls = false;
      for (const PapplsOwnFailure& known : kPapplsOwnFailures) {
        pappls = pappls || (known.suite == std::string(suite) && name == known.test);
      }
      EXPECT_TRUE(pappls) << name << " fails:\n" << run.out;
    }
    std::cout << suite << ": " << passed << " passed, " << failed << " failed, " << skipped
              << " skipped\n";
    EXPECT_GT(passed, 0);
  }
}

// A spool file of one page whose bytes name it: "JOB N".
Bytes NamedJob(int number, int data_pieces = 1) {
  SpoolBuilder builder;
  builder.Prefix("JOB " + std::to_string(number) + "\r\n").JobStart().Byte('c', 2).Word('t', 0);
  builder.Word('s', 1).Byte('o', 1).PageSettings({9, 4800, 6600, 21, 130, 1, 2});
  for (int piece = 0; piece < data_pieces; piece++) builder.Data('h', 60000);
  builder.End().EndOfJob();
  return builder.bytes;
}

TEST_F(PrinterAppTest, QueuedJobsPrintOldestFirst) {
  // Five jobs queued on a paused printer print 1..5 when it resumes; five
  // queued behind a long job on a slow device print in the order they came.
  struct OrderCase {
    const char* name;
    bool paused;
    size_t bytes_per_second;
    int refused;  // the job that is a PDF, which PAPPL aborts itself; 0: none
  };
  const OrderCase cases[] = {
      {"paused printer", true, 0, 0},
      {"slow device", false, 400 * 1024, 0},
      {"paused printer, a PDF among the jobs", true, 0, 3},
  };
  int run = 0;
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceListener printer(c.bytes_per_second);
    const std::string name = "queue" + std::to_string(run++);
    AddPrinter(name, printer.Uri());
    if (c.paused) ippDelete(PrinterRequest(IPP_OP_PAUSE_PRINTER, name));
    std::vector<int> jobs;
    Bytes expected;
    for (int number = 1; number <= 5; number++) {
      if (number == c.refused) {
        std::string pdf = WriteFile(name + ".pdf", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4'});
        jobs.push_back(Submit(pdf, {}, name));
        continue;
      }
      // On the slow device the first job takes a second or more.
      std::string spool = WriteFile(name + "-" + std::to_string(number) + ".spl",
                                    NamedJob(number, !c.paused && number == 1 ? 8 : 1));
      jobs.push_back(Submit(spool, {}, name));
      Bytes printed = FilterBytes(spool, "1", "");
      expected.insert(expected.end(), printed.begin(), printed.end());
    }
    if (c.paused) ippDelete(PrinterRequest(IPP_OP_RESUME_PRINTER, name));
    for (size_t i = 0; i < jobs.size(); i++) {
      EXPECT_EQ(WaitForJobEnd(jobs[i], 60, name).state,
                static_cast<int>(i) + 1 == c.refused ? kJobAborted : kJobCompleted)
          << "job " << jobs[i];
    }
    // The jobs go to the device one after the other, on one connection or
    // more.
    Bytes received;
    auto end = Clock::now() + std::chrono::seconds(30);
    while (received.size() < expected.size() && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      received.clear();
      for (const Bytes& connection : printer.Jobs()) {
        received.insert(received.end(), connection.begin(), connection.end());
      }
    }
    EXPECT_TRUE(received == expected) << Text(received).substr(0, 200);
  }
}

TEST_F(PrinterAppTest, AFullSpoolFolderGivesTheJobATrueMessage) {
  // The spool folder on a file system of its own, too small for the job.
  StopServer();
  const std::string spool = folder_ + "/spool";
  fs::create_directories(spool);
  if (mount("zedron-spool", spool.c_str(), "tmpfs", 0, "size=64k") != 0) {
    if (getenv("CI") != nullptr && geteuid() == 0) FAIL() << "cannot mount a tmpfs: " << errno;
    GTEST_SKIP() << "needs root to mount a small file system";
  }
  // Unmounted however the test ends; lazily, should the server still run.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{spool};
  StartServer();
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  SpoolBuilder builder;
  builder.JobStart().Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', 1);
  builder.PageSettings({9, 4800, 6600, 21, 130, 1, 2});
  for (int piece = 0; piece < 8; piece++) builder.Data('h', 60000);
  builder.End().EndOfJob();
  std::string large = WriteFile("large.spl", builder.bytes);

  // PAPPL's submit shows the job's id even so, and PAPPL answers the client
  // "Unable to write print file: ..."; the job says why.
  int job = Submit(large);
  ASSERT_NE(job, 0);
  JobStatus status = WaitForJobMessage(job);
  EXPECT_EQ(status.state, kJobAborted);
  EXPECT_EQ(status.message,
            "The server could not store the document in its spool folder (the folder is full or "
            "cannot be written), or did not receive it whole: nothing was printed; the server's "
            "log says which.");
}

TEST_F(PrinterAppTest, AJobCancelledMidSendEndsCancelled) {
  DeviceListener printer(256 * 1024);
  AddPrinter("office", printer.Uri());
  SpoolBuilder builder;
  builder.JobStart().Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', 1);
  builder.PageSettings({9, 4800, 6600, 21, 130, 1, 2});
  for (int piece = 0; piece < 20 * 16; piece++) builder.Data('h', 65536 - 16);
  builder.End().EndOfJob();
  std::string spool = WriteFile("large.spl", builder.bytes);

  int job = Submit(spool);
  ASSERT_NE(job, 0);
  auto end = Clock::now() + std::chrono::seconds(30);
  while (printer.BytesOfCurrentJob() < 256 * 1024 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(printer.BytesOfCurrentJob(), 256u * 1024);
  ippDelete(JobRequest(IPP_OP_CANCEL_JOB, job));
  // A generous bound: the job must end, not be fast.
  JobStatus status = WaitForJobEnd(job, 30);
  EXPECT_EQ(status.state, kJobCanceled) << status.message;
  std::vector<Bytes> received = printer.WaitForJobs(1, 30);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_LT(received[0].size(), builder.bytes.size());
}

TEST_F(PrinterAppTest, TwoPrintersPrintAtOnceEachItsWholeJob) {
  DeviceListener first(4 * 1024 * 1024);
  DeviceListener second(4 * 1024 * 1024);
  AddPrinter("office", first.Uri());
  AddPrinter("second", second.Uri());
  // Two jobs of different shapes, each a few MiB, so that their sends meet.
  auto build = [](uint8_t copies, int pieces) {
    SpoolBuilder builder;
    builder.Prefix("JOB").JobStart().Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', copies);
    builder.PageSettings({9, 4800, 6600, 21, 130, 1, 2});
    for (int piece = 0; piece < pieces; piece++) builder.Data('h', 60000);
    builder.End().Word('a', 4900).Data('h', 500).End().EndOfJob();
    return builder.bytes;
  };
  std::string one = WriteFile("one.spl", build(2, 40));
  std::string two = WriteFile("two.spl", build(3, 25));

  int other_job = 0;
  std::thread other([&] { other_job = Submit(two, {}, "second"); });
  int job = Submit(one);
  other.join();
  EXPECT_EQ(WaitForJobEnd(job).state, kJobCompleted);
  EXPECT_EQ(WaitForJobEnd(other_job, 30, "second").state, kJobCompleted);
  std::vector<Bytes> from_first = first.WaitForJobs(1);
  std::vector<Bytes> from_second = second.WaitForJobs(1);
  ASSERT_EQ(from_first.size(), 1u);
  ASSERT_EQ(from_second.size(), 1u);
  EXPECT_TRUE(from_first[0] == FilterBytes(one, "1", ""));
  EXPECT_TRUE(from_second[0] == FilterBytes(two, "1", ""));

  // The device got the bytes in writes of at most 64 KiB: PAPPL's count of
  // the writes that reached each device, logged when the device is closed,
  // says so.
  std::vector<std::pair<uint64_t, uint64_t>> counts;
  auto end = Clock::now() + std::chrono::seconds(30);
  while (counts.size() < 2 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string log = Text(ReadFileBytes(folder_ + "/server.log"));
    counts.clear();
    const std::string mark = "Device write metrics: ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      unsigned long long requests = 0;
      unsigned long long bytes = 0;
      if (sscanf(log.c_str() + at + mark.size(), "%llu requests, %llu bytes", &requests, &bytes) ==
          2) {
        counts.emplace_back(requests, bytes);
      }
    }
  }
  ASSERT_EQ(counts.size(), 2u);
  for (const auto& [requests, bytes] : counts) {
    EXPECT_GT(bytes, 1000000u);
    EXPECT_LE(bytes, requests * 65536) << requests << " writes of " << bytes << " bytes";
  }
}

TEST_F(PrinterAppTest, PrintersAreKeptAcrossARestart) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  StopServer();
  StartServer();
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool)).state, kJobCompleted);
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
}

TEST_F(PrinterAppTest, WebInterfaceShowsTheSystemAndThePrinter) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  std::string page;
  EXPECT_EQ(Get("/", &page), HTTP_STATUS_OK);
  EXPECT_NE(page.find("office"), std::string::npos);
  EXPECT_NE(page.find("prints zedron spool files"), std::string::npos) << "the footer";
  for (const char* path : {"/office/", "/office/jobs", "/office/media", "/office/printing"}) {
    EXPECT_EQ(Get(path), HTTP_STATUS_OK) << path;
  }
}

// A raw queue of the private CUPS server whose device is the application's
// printer: lp -o raw delivers the example byte for byte.
TEST_F(PrinterAppTest, CupsQueueOnTheApplicationsUriDeliversTheExample) {
  const char* cups_socket = getenv("ZEDRON_CUPS_SOCKET");
  if (cups_socket == nullptr) {
    if (getenv("CI") != nullptr) FAIL() << "ZEDRON_CUPS_SOCKET is not set: run tools/cups-test.sh";
    GTEST_SKIP() << "needs the private CUPS server of tools/cups-test.sh";
  }
  const char* client_root = getenv("ZEDRON_CUPS_CLIENT_ROOT");
  std::vector<std::string> env = {std::string("CUPS_SERVER=") + cups_socket, "HOME=" + folder_,
                                  "LANG=C", "PATH=/usr/sbin:/usr/bin:/bin"};
  if (client_root != nullptr) env.push_back(std::string("CUPS_SERVERROOT=") + client_root);
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  const std::string queue = "zedron-app-" + name_;

  ProgramRun added = RunProgram(
      "/usr/sbin/lpadmin", {"-p", queue, "-E", "-v", PrinterUri(), "-m", "raw"}, folder_, env, 60);
  ASSERT_EQ(added.exit_status, 0) << added.out << added.err;
  ProgramRun printed =
      RunProgram("/usr/bin/lp", {"-d", queue, "-o", "raw", kExampleSpool}, folder_, env, 60);
  EXPECT_EQ(printed.exit_status, 0) << printed.out << printed.err;
  std::vector<Bytes> received = printer.WaitForJobs(1, 90);
  RunProgram("/usr/sbin/lpadmin", {"-x", queue}, folder_, env, 60);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
}

struct RefusedServerCase {
  std::vector<std::string> options;
  std::string message;  // on standard error
};

TEST(PrinterAppProgramTest, AServerThatCannotRunAsToldSaysWhyAndExits) {
  // A port that is taken: the test listens on it.
  DeviceListener busy;
  const std::string busy_port = busy.Uri().substr(busy.Uri().rfind(':') + 1);
  const RefusedServerCase cases[] = {
      {{"server-port=" + busy_port},
       "zedron-printer-app: cannot listen on 127.0.0.1:" + busy_port +
           ": the address or port is in use or not this machine's\n"},
      {{"server-port=http"}, "zedron-printer-app: bad server-port 'http'\n"},
      {{"log-level=loud"}, "zedron-printer-app: unknown log-level 'loud'\n"},
      {{"server-options=web-log,fast"}, "zedron-printer-app: unknown server-options word 'fast'\n"},
  };
  std::string folder = fs::temp_directory_path() / "zedron-printer-app-refused";
  for (const RefusedServerCase& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = {"server", "-o", "spool-directory=" + folder, "-o",
                                     "state-file=" + folder + ".state"};
    for (const std::string& option : c.options) {
      args.push_back("-o");
      args.push_back(option);
    }
    ProgramRun run = RunProgram(BuiltFile("zedron-printer-app"), args, "/", {"LANG=C"}, 30);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

TEST(PrinterAppProgramTest, ThePngWorkAroundIsInTheDynamicSymbolTable) {
  ProgramRun run = RunProgram(
      "/usr/bin/nm", {"-D", "--defined-only", BuiltFile("zedron-printer-app")}, "/", {"LANG=C"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find(" T png_read_end\n"), std::string::npos) << run.out;
}

}  // namespace
