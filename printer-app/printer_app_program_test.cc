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
#include <memory>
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
  // Whether a connection has been taken, and how many.
  bool Connected() const { return connections_ > 0; }
  size_t Connections() const { return static_cast<size_t>(connections_.load()); }
  // Stops reading the connections (a device that takes no data), or reads
  // again.
  void Stall(bool stalled) { stalled_ = stalled; }
  // Closes the connection being read, as a device that goes away does.
  void Hang() { hang_ = true; }
  // Every byte of the connections closed so far, in the order read.
  Bytes AllBytes() {
    Bytes all;
    for (const Bytes& job : Jobs()) all.insert(all.end(), job.begin(), job.end());
    return all;
  }
  // Reads at most BYTES_PER_SECOND from now on (0: as fast as it can).
  void SetRate(size_t bytes_per_second) { rate_ = bytes_per_second; }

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
      connections_++;
      Bytes job;
      current_ = 0;
      uint8_t block[16384];
      auto start = Clock::now();
      while (!stop_) {
        if (hang_.exchange(false)) break;
        if (stalled_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        }
        pollfd reading = {connection, POLLIN, 0};
        if (poll(&reading, 1, 100) <= 0) continue;
        size_t want = sizeof(block);
        const size_t rate = rate_;
        if (rate != 0) {
          // Read no faster than the rate: wait until the time for the bytes
          // read so far has passed.
          auto due = start + std::chrono::microseconds(job.size() * 1000000 / rate);
          std::this_thread::sleep_until(due);
          want = std::min(want, rate / 16);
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

  std::atomic<size_t> rate_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<size_t> current_ = 0;
  std::atomic<int> connections_ = 0;
  std::atomic<bool> stalled_ = false;
  std::atomic<bool> hang_ = false;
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
    for (const std::string& option : extra_options_) {
      args.push_back("-o");
      args.push_back(option);
    }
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
      if (stderr_log_) {
        // The log on standard error, a regular file, as a service's can be.
        int log_fd = open((folder_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(log_fd, 2);
      }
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

  // A connection to the web interface: over TCP, or on the server's local
  // socket (ON_SOCKET), where the administrator works; the Host field for it
  // in *HOST. Null when the server does not answer.
  http_t* ConnectWeb(bool on_socket, std::string* host) {
    if (on_socket) {
      *host = "localhost";
      const std::string socket = "/run/" + name_ + ".sock";
      return httpConnect2(socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 2000,
                          nullptr);
    }
    *host = "127.0.0.1:" + std::to_string(port_);
    return httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000,
                        nullptr);
  }

  // The HTTP status of a GET of PATH (over TCP, or on the local socket), with
  // the page in *PAGE; 0 when the server does not answer.
  int Get(const std::string& path, std::string* page = nullptr, bool on_socket = false) {
    std::string host;
    http_t* http = ConnectWeb(on_socket, &host);
    if (http == nullptr) return 0;
    int code = 0;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, host.c_str());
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
  std::string PostForm(const std::string& path, const std::string& fields, bool on_socket = false) {
    std::string host;
    http_t* http = ConnectWeb(on_socket, &host);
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

  // Runs the program's client subcommand ARGS as the user nobody, with a
  // temporary folder of nobody's own (where PAPPL's client would put a
  // private server's socket).
  ProgramRun AsNobody(const std::string& program, const std::vector<std::string>& args) {
    const std::string temp = folder_ + "/nobody-tmp";
    mkdir(temp.c_str(), 0700);
    EXPECT_EQ(chown(temp.c_str(), kNobody, kNobody), 0);
    std::vector<std::string> command = {"--reuid=" + std::to_string(kNobody),
                                        "--regid=" + std::to_string(kNobody), "--clear-groups",
                                        "--", program};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment();
    for (std::string& entry : env) {
      if (entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("HOME=", 0) == 0) {
        entry = entry.substr(0, entry.find('=') + 1) + temp;
      }
    }
    return RunProgram("/usr/bin/setpriv", command, "/", env, 60);
  }

  // The printers that the program's printers subcommand lists for root.
  std::string Printers() { return Client({"printers"}).out; }

  static constexpr uid_t kNobody = 65534;
  std::string folder_;
  std::string name_;
  std::string link_;
  int port_ = 0;
  pid_t server_ = -1;
  std::vector<std::string> extra_options_;  // after the others, so they win
  bool stderr_log_ = false;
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

  // The printing defaults page, the administrator's on the local socket,
  // labels the options and their values, and shows none that changes
  // nothing for a spool file.
  std::string page;
  ASSERT_EQ(Get("/office/printing", &page, /*on_socket=*/true), HTTP_STATUS_OK);
  for (const char* label : {"<th>Collate copies:</th>", "<th>Page order:</th>",
                            ">Last page first</option>", ">As the spool file says</option>"}) {
    EXPECT_NE(page.find(label), std::string::npos) << label;
  }
  for (const char* row : {"zedron-collate:", "Orientation:", "Print Quality:", "Scaling:",
                          "Optimize For:", "Resolution:", "Print Mode:", "Media:"}) {
    EXPECT_EQ(page.find(row), std::string::npos) << row;
  }

  // A default chosen there is saved, and a value that is not one is refused.
  std::string saved =
      PostForm("/office/printing", "zedron-output-order=reverse", /*on_socket=*/true);
  EXPECT_NE(saved.find("Changes saved."), std::string::npos) << saved;
  EXPECT_NE(saved.find("<option value=\"reverse\" selected>"), std::string::npos);
  std::string refused =
      PostForm("/office/printing", "zedron-output-order=sideways", /*on_socket=*/true);
  EXPECT_NE(refused.find("Bad printer defaults."), std::string::npos) << refused;
  EXPECT_NE(refused.find("<option value=\"reverse\" selected>"), std::string::npos);
}

// A test of CUPS's IPP suites that only PAPPL 1.3.1 can put right; the
// docs/printer-app.md lists them with the same reasons.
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

  // The device got the bytes in writes of at most 512 KiB, and larger than
  // 64 KiB on the whole: PAPPL's count of the writes that reached each
  // device, logged when the device is closed, says so.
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
    EXPECT_LE(bytes, requests * 524288) << requests << " writes of " << bytes << " bytes";
    EXPECT_GT(bytes, requests * 65536) << requests << " writes of " << bytes << " bytes";
  }
}

// A printer whose device takes the connection and never reads holds up only
// itself: another printer prints the example meanwhile, within seconds.
TEST_F(PrinterAppTest, ADeviceThatTakesNoDataHoldsUpOnlyItsOwnPrinter) {
  DeviceListener stalled;
  stalled.Stall(true);
  DeviceListener working;
  AddPrinter("office", stalled.Uri());
  AddPrinter("second", working.Uri());
  // Far more than the loopback connection's buffers hold.
  SpoolBuilder builder;
  builder.JobStart().Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', 1);
  builder.PageSettings({9, 4800, 6600, 21, 130, 1, 2});
  for (int piece = 0; piece < 64 * 16; piece++) builder.Data('h', 65536 - 16);
  builder.End().EndOfJob();
  std::string large = WriteFile("large.spl", builder.bytes);

  int blocked = Submit(large);
  ASSERT_NE(blocked, 0);
  auto end = Clock::now() + std::chrono::seconds(30);
  while ((!stalled.Connected() || QueryJob(blocked).state != IPP_JSTATE_PROCESSING) &&
         Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(stalled.Connected());
  ASSERT_EQ(QueryJob(blocked).state, IPP_JSTATE_PROCESSING);

  auto submitted = Clock::now();
  int job = Submit(kExampleSpool, {}, "second");
  JobStatus status = WaitForJobEnd(job, 20, "second");
  EXPECT_EQ(status.state, kJobCompleted) << status.message;
  EXPECT_LT(Clock::now() - submitted, std::chrono::seconds(10));
  std::vector<Bytes> received = working.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
  EXPECT_EQ(QueryJob(blocked).state, IPP_JSTATE_PROCESSING) << "the stalled job is still sending";

  // The stalled device goes away: its job ends, and the server may stop.
  stalled.Hang();
  EXPECT_GE(WaitForJobEnd(blocked, 30).state, kJobCanceled);
}

// Eight printers, each given several jobs at once: every device receives
// exactly its own jobs, each whole and once, each byte for byte as the CUPS
// filter prints it alone, whatever the server sent before on any printer.
// Some jobs set F, K and L and others do not, so that a setting carried from
// another job would show. The server may send several jobs over one
// connection and in any order.
TEST_F(PrinterAppTest, EightPrintersEachGetExactlyTheirOwnJobs) {
  constexpr int kPrinters = 8;
  constexpr int kJobsEach = 3;
  std::vector<std::unique_ptr<DeviceListener>> devices;
  struct Job {
    std::string file;
    Bytes expected;
  };
  std::vector<std::vector<Job>> jobs(kPrinters);
  for (int printer = 0; printer < kPrinters; printer++) {
    devices.push_back(std::make_unique<DeviceListener>());
    AddPrinter("p" + std::to_string(printer), devices.back()->Uri());
    for (int each = 0; each < kJobsEach; each++) {
      int serial = printer * kJobsEach + each;
      SpoolBuilder builder;
      builder.Prefix("JOB " + std::to_string(serial) + "\r\n").JobStart();
      builder.Byte('c', 1).Word('s', static_cast<uint16_t>(serial % 2));
      builder.Byte('o', static_cast<uint8_t>(1 + each));
      if (serial % 3 == 0) {
        builder.Byte('F', static_cast<uint8_t>(10 + serial)).Byte('K', 20).Byte('L', 30);
      }
      builder.PageSettings({9, 4800, 6600, 21, 130, 1, 2});
      for (int piece = 0; piece < 4; piece++) {
        builder.Data('h', 50000 + 250u * static_cast<uint32_t>(serial), serial);
      }
      builder.End();
      builder.Word('a', 4900).Data('h', 300).End().EndOfJob();
      std::string file = WriteFile("job" + std::to_string(serial) + ".spl", builder.bytes);
      jobs[printer].push_back({file, FilterBytes(file, "1", "")});
    }
  }

  // Every job is submitted at once, each by a client of its own.
  std::vector<std::thread> submitters;
  std::vector<int> ids(kPrinters * kJobsEach, 0);
  for (int printer = 0; printer < kPrinters; printer++) {
    std::string name = "p" + std::to_string(printer);
    for (int each = 0; each < kJobsEach; each++) {
      submitters.emplace_back([&, printer, name, each] {
        ids[printer * kJobsEach + each] = Submit(jobs[printer][each].file, {}, name);
      });
    }
  }
  for (std::thread& submitter : submitters) submitter.join();
  for (int printer = 0; printer < kPrinters; printer++) {
    for (int each = 0; each < kJobsEach; each++) {
      int id = ids[printer * kJobsEach + each];
      ASSERT_NE(id, 0);
      JobStatus status = WaitForJobEnd(id, 60, "p" + std::to_string(printer));
      EXPECT_EQ(status.state, kJobCompleted) << status.message;
    }
  }

  for (int printer = 0; printer < kPrinters; printer++) {
    SCOPED_TRACE("printer p" + std::to_string(printer));
    size_t due = 0;
    for (const Job& job : jobs[printer]) due += job.expected.size();
    auto end = Clock::now() + std::chrono::seconds(30);
    while (devices[printer]->AllBytes().size() < due && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The device's bytes are the printer's jobs one after the other, each
    // once: each job begins with its own prefix.
    Bytes received = devices[printer]->AllBytes();
    EXPECT_EQ(received.size(), due);
    std::vector<bool> seen(kJobsEach, false);
    size_t at = 0;
    while (at < received.size()) {
      int found = -1;
      for (int each = 0; each < kJobsEach && found < 0; each++) {
        const Bytes& expected = jobs[printer][each].expected;
        if (!seen[each] && received.size() - at >= expected.size() &&
            std::equal(expected.begin(), expected.end(), received.begin() + at)) {
          found = each;
        }
      }
      if (found < 0) {
        std::string shown;
        for (size_t i = at; i < received.size() && i < at + 48; i++) {
          static const char kDigits[] = "0123456789abcdef";
          shown.push_back(kDigits[received[i] >> 4]);
          shown.push_back(kDigits[received[i] & 15]);
          shown.push_back(' ');
        }
        ADD_FAILURE() << "the bytes at " << at << " are none of the printer's jobs: " << shown;
        break;
      }
      seen[found] = true;
      at += jobs[printer][found].expected.size();
    }
    for (int each = 0; each < kJobsEach; each++) EXPECT_TRUE(seen[each]) << "job " << each;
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
  EXPECT_EQ(Get("/office/"), HTTP_STATUS_OK);
  // The pages that hold forms are the administrator's, whom TCP never
  // carries: they are refused before they are drawn.
  for (const char* path : {"/addprinter", "/config", "/office/jobs", "/office/media",
                           "/office/printing", "/office/config", "/office/delete"}) {
    EXPECT_EQ(Get(path), HTTP_STATUS_FORBIDDEN) << path;
  }
  EXPECT_TRUE(Answers("/"));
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

// The value of the first hidden "session" field of PAGE, or "".
std::string SessionOf(const std::string& page) {
  const std::string mark = "name=\"session\" value=\"";
  size_t at = page.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  return page.substr(at, page.find('"', at) - at);
}

// What the server says of a printer.
struct PrinterStatus {
  int state = 0;  // IPP printer-state; 0 when the printer is unknown
  bool accepting = false;
  std::string location;
  std::string device;
};

// One attack over IPP: an operation sent by ipptool, run as nobody, to
// the system or to a printer, with attributes of its own.
struct IppAttack {
  const char* operation;
  const char* printer;  // null: to the system service
  std::string attrs;    // ipptool ATTR lines (operation group unless told)
};

// One attack by the command line, run as nobody.
struct CommandAttack {
  std::vector<std::string> args;
  std::string message;  // standard error holds it; empty: any refusal
};

class PrinterAppAdministratorTest : public PrinterAppTest {
 protected:
  PrinterStatus QueryPrinter(const std::string& printer = "office") {
    PrinterStatus status;
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return status;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
    httpClose(http);
    ipp_attribute_t* attr;
    if ((attr = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) != nullptr) {
      status.state = ippGetInteger(attr, 0);
    }
    if ((attr = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) !=
        nullptr) {
      status.accepting = ippGetBoolean(attr, 0);
    }
    if ((attr = ippFindAttribute(response, "printer-location", IPP_TAG_ZERO)) != nullptr) {
      status.location = ippGetString(attr, 0, nullptr);
    }
    if ((attr = ippFindAttribute(response, "smi55357-device-uri", IPP_TAG_ZERO)) != nullptr) {
      status.device = ippGetString(attr, 0, nullptr);
    }
    ippDelete(response);
    return status;
  }

  // Runs ATTACK with ipptool as nobody; returns what ipptool printed.
  ProgramRun SendAsNobody(const IppAttack& attack) {
    const bool system = attack.printer == nullptr;
    const std::string uri = system ? "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/system"
                                   : PrinterUri(attack.printer);
    std::string test = std::string("{\nOPERATION ") + attack.operation +
                       "\nGROUP operation-attributes-tag\n"
                       "ATTR charset attributes-charset utf-8\n"
                       "ATTR naturalLanguage attributes-natural-language en\n"
                       "ATTR uri " +
                       (system ? "system-uri" : "printer-uri") +
                       " $uri\nATTR name requesting-user-name nobody\n" + attack.attrs +
                       "STATUS successful-ok\n}\n";
    std::string file = WriteFile("attack.test", Bytes(test.begin(), test.end()));
    chmod(file.c_str(), 0644);
    return AsNobody("/usr/bin/ipptool", {"-tv", uri, file});
  }

  // A POST of the form BODY to PATH; the HTTP status, 0 without an answer.
  int Post(const std::string& path, const std::string& body) {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
    if (http == nullptr) return 0;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, ("127.0.0.1:" + std::to_string(port_)).c_str());
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    httpSetLength(http, body.size());
    int code = 0;
    if (httpPost(http, path.c_str()) == 0 &&
        httpWrite2(http, body.data(), body.size()) == static_cast<ssize_t>(body.size())) {
      http_status_t status;
      while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
      }
      code = status;
    }
    httpClose(http);
    return code;
  }
};

TEST_F(PrinterAppAdministratorTest, NobodyCannotAdministerOrWriteFilesButStillPrints) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  // A root-only key file, the kind of file an attacker would append to.
  const std::string secret = folder_ + "/root-only";
  ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
  const std::string keys = secret + "/authorized_keys";
  const Bytes key_bytes = {'r', 'o', 'o', 't', '\n'};
  ASSERT_TRUE(WriteBytesToFile(keys, key_bytes));
  chmod(keys.c_str(), 0600);
  struct stat key_info = {};
  ASSERT_EQ(stat(keys.c_str(), &key_info), 0);
  // Root's job, held so that it stays in the queue, on a printer of its
  // own (a printer keeps its device open while it has jobs).
  DeviceListener second;
  AddPrinter("second", second.Uri());
  const int held = Submit(kExampleSpool, {"job-hold-until=indefinite"}, "second");
  ASSERT_NE(held, 0);
  ASSERT_EQ(QueryJob(held, "second").state, IPP_JSTATE_HELD);
  const PrinterStatus before = QueryPrinter();
  ASSERT_EQ(before.state, IPP_PSTATE_IDLE);
  const std::string printers = Printers();
  ASSERT_EQ(printers, "office\nsecond\n");

  // After each attack: no file written or changed, the printers and root's
  // job as they were, no private server of nobody's, the server answering.
  auto expect_nothing_changed = [&] {
    EXPECT_EQ(ReadFileBytes(keys), key_bytes);
    struct stat info = {};
    EXPECT_EQ(stat(keys.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, key_info.st_mtim.tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, key_info.st_mtim.tv_nsec);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(secret)) entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<std::string>{keys});
    EXPECT_TRUE(Answers("/"));
    EXPECT_EQ(Printers(), printers);
    EXPECT_EQ(Client({"default"}).out, "office\n");
    PrinterStatus now = QueryPrinter();
    EXPECT_EQ(now.state, before.state);
    EXPECT_EQ(now.accepting, before.accepting);
    EXPECT_EQ(now.location, before.location);
    EXPECT_EQ(now.device, before.device);
    EXPECT_EQ(QueryJob(held, "second").state, IPP_JSTATE_HELD);
    EXPECT_FALSE(fs::exists(folder_ + "/nobody-tmp/" + name_ + std::to_string(kNobody) + ".sock"));
    EXPECT_TRUE(printer.Jobs().empty());
    EXPECT_TRUE(second.Jobs().empty());
  };

  const std::string admins =
      "is the administrator's (root, or a member of the server's "
      "admin-group): only they may use the server's local socket /run/" +
      name_ +
      ".sock. To print, give the printer's address: -u "
      "ipp://127.0.0.1:PORT/ipp/print/";
  const std::string job = std::to_string(held);
  const CommandAttack commands[] = {
      {{"add", "-d", "evil", "-m", "zedron", "-v", "file://" + keys}, "'add' " + admins + "evil"},
      {{"add", "-d", "evil", "-m", "zedron", "-v", "file://" + secret + "/profile.d?ext=sh"},
       "'add' " + admins + "evil"},
      {{"add", "-d", "evil", "-m", "zedron", "-v", printer.Uri()}, "'add' " + admins + "evil"},
      {{"delete", "-d", "office"}, "'delete' " + admins + "office"},
      {{"default", "-d", "office"}, "'default' " + admins + "office"},
      {{"modify", "-d", "office", "-o", "printer-location=hall"}, "'modify' " + admins + "office"},
      {{"pause", "-d", "office"}, "'pause' " + admins + "office"},
      {{"resume", "-d", "office"}, "'resume' " + admins + "office"},
      {{"shutdown"}, "'shutdown' " + admins + "NAME"},
      {{"submit", "-d", "office", kExampleSpool},
       "the server's local socket /run/" + name_ + ".sock is the administrator's"},
      {{"cancel", "-d", "second", "-j", job},
       "the server's local socket /run/" + name_ + ".sock is the administrator's"},
      // Over TCP, with the printer's address.
      {{"add", "-u", PrinterUri("evil"), "-d", "evil", "-m", "zedron", "-v", "file://" + keys},
       "Forbidden"},
      {{"delete", "-u", PrinterUri(), "-d", "office"}, ""},
      {{"modify", "-u", PrinterUri(), "-o", "printer-location=hall"}, ""},
      {{"pause", "-u", PrinterUri()}, ""},
      {{"cancel", "-u", PrinterUri("second"), "-j", job}, ""},
      {{"shutdown", "-u", PrinterUri()}, ""},
  };
  for (const CommandAttack& attack : commands) {
    std::string line;
    for (const std::string& arg : attack.args) line += arg + " ";
    SCOPED_TRACE(line);
    ProgramRun run = AsNobody(link_, attack.args);
    EXPECT_NE(run.exit_status, 0) << run.out << run.err;
    if (!attack.message.empty()) {
      EXPECT_NE(run.err.find(attack.message), std::string::npos) << run.err;
    }
    expect_nothing_changed();
  }

  const IppAttack requests[] = {
      {"Create-Printer", nullptr,
       "ATTR name printer-name evil\nATTR keyword smi55357-driver zedron\n"
       "ATTR uri smi55357-device-uri file://" +
           keys + "\n"},
      {"Delete-Printer", nullptr, "ATTR integer printer-id 1\n"},
      {"Set-System-Attributes", nullptr,
       "GROUP system-attributes-tag\nATTR integer system-default-printer-id 1\n"},
      {"Shutdown-All-Printers", nullptr, ""},
      {"Pause-All-Printers", nullptr, ""},
      {"0x402b", nullptr, ""},  // PAPPL-Find-Devices
      {"Set-Printer-Attributes", "office",
       "GROUP printer-attributes-tag\nATTR text printer-location hall\n"},
      {"Pause-Printer", "office", ""},
      {"Disable-Printer", "office", ""},
      {"Hold-New-Jobs", "office", ""},
      {"Cancel-Jobs", "office", ""},
      {"Cancel-Job", "second", "ATTR integer job-id " + job + "\n"},
      {"Release-Job", "second", "ATTR integer job-id " + job + "\n"},
  };
  for (const IppAttack& attack : requests) {
    SCOPED_TRACE(attack.operation);
    ProgramRun run = SendAsNobody(attack);
    EXPECT_NE(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("client-error-forbidden"), std::string::npos) << run.out;
    expect_nothing_changed();
  }

  // The web interface's forms, posted, and the printer page's actions with
  // the page's own token.
  std::string home;
  ASSERT_EQ(Get("/office/", &home), HTTP_STATUS_OK);
  const std::string token = SessionOf(home);
  ASSERT_FALSE(token.empty());
  for (const char* page : {"/office/", "/second/"}) {
    for (const char* action :
         {"pause-printer", "hold-new-jobs", "set-as-default", "print-test-page"}) {
      SCOPED_TRACE(std::string(page) + " " + action);
      EXPECT_EQ(Post(page, "session=" + token + "&action=" + action), HTTP_STATUS_FORBIDDEN);
      expect_nothing_changed();
    }
  }
  const std::string form =
      "session=x&printer_name=evil&driver_name=zedron&device_uri=file://" + keys;
  for (const char* path : {"/addprinter", "/office/delete", "/office/config", "/config"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Post(path, form), HTTP_STATUS_FORBIDDEN);
    expect_nothing_changed();
  }

  // Nobody still prints over TCP, and the job arrives whole; root's job is
  // still held.
  ProgramRun printed = AsNobody(link_, {"submit", "-u", PrinterUri(), kExampleSpool});
  EXPECT_EQ(printed.exit_status, 0) << printed.err;
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
  EXPECT_EQ(QueryJob(held, "second").state, IPP_JSTATE_HELD);
  // Root cancels the held job on the local socket.
  Client({"cancel", "-d", "second", "-j", job});
  EXPECT_EQ(WaitForJobEnd(held, 30, "second").state, kJobCanceled);
}

TEST_F(PrinterAppAdministratorTest, RootAddsSetsTheDefaultAndDeletesThroughTheCommandLine) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  AddPrinter("second", printer.Uri());
  EXPECT_EQ(Printers(), "office\nsecond\n");
  Client({"default", "-d", "second"});
  EXPECT_EQ(Client({"default"}).out, "second\n");
  Client({"delete", "-d", "second"});
  EXPECT_EQ(Printers(), "office\n");
  ProgramRun missing = RunProgram(link_, {"delete", "-d", "ghost"}, folder_, Environment());
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "zedron-printer-app: the server has no printer 'ghost'\n");
  // The socket is the administrator's alone.
  struct stat info = {};
  ASSERT_EQ(stat(("/run/" + name_ + ".sock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(PrinterAppAdministratorTest, AMemberOfTheAdminGroupAdministersOnTheLocalSocket) {
  StopServer();
  extra_options_ = {"admin-group=nogroup"};
  StartServer();
  struct stat info = {};
  ASSERT_EQ(stat(("/run/" + name_ + ".sock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, kNobody);
  DeviceListener printer;
  ProgramRun added = AsNobody(link_, {"add", "-d", "office", "-m", "zedron", "-v", printer.Uri()});
  EXPECT_EQ(added.exit_status, 0) << added.err;
  EXPECT_EQ(Printers(), "office\n");
}

// One device URI offered to a server whose folder for file output is OUT.
struct DeviceCase {
  std::string uri;
  bool accepted;
};

TEST_F(PrinterAppAdministratorTest, FileDevicesOnlyInTheFolderTheAdministratorNamed) {
  const std::string out = folder_ + "/out";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const std::string file = out + "/office.prn";
  ASSERT_TRUE(WriteBytesToFile(file, {}));
  const std::string elsewhere = folder_ + "/authorized_keys";
  ASSERT_TRUE(WriteBytesToFile(elsewhere, {}));
  const std::string refused_text = "Driver 'zedron' cannot be used with this printer.";

  // Without a folder, file output is off; the log says why.
  ProgramRun off =
      RunProgram(link_, {"add", "-d", "office", "-m", "zedron", "-v", "file://" + file}, folder_,
                 Environment());
  EXPECT_EQ(off.exit_status, 1);
  EXPECT_NE(off.err.find(refused_text), std::string::npos) << off.err;
  EXPECT_NE(Text(ReadFileBytes(folder_ + "/server.log")).find("file output is off"),
            std::string::npos);

  StopServer();
  extra_options_ = {"file-device-folder=" + out};
  StartServer();
  const DeviceCase cases[] = {
      {"file://" + out + "/office.prn?ext=sh", false},
      {"file://" + out + "/../authorized_keys", false},
      {"file://" + out + "/./office.prn", false},
      {"file://" + out, false},
      {"file://" + out + "/", false},
      {"file://" + elsewhere, false},
      {"file://" + out + "/office%2eprn", false},
      {"file://localhost" + file, false},
      {"file:" + file, false},
      {"ftp://127.0.0.1/office.prn", false},
      {"file://" + file, true},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.uri);
    ProgramRun run = RunProgram(link_, {"add", "-d", "office", "-m", "zedron", "-v", c.uri},
                                folder_, Environment());
    EXPECT_EQ(run.exit_status, c.accepted ? 0 : 1) << run.err;
  }
  EXPECT_EQ(Printers(), "office\n");
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool)).state, kJobCompleted);
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(kExamplePrinted));
  EXPECT_EQ(ReadFileBytes(elsewhere), Bytes{});

  // The folder is checked again before each job: one that others may write
  // to holds the job back, and it prints once the folder is mended.
  ASSERT_EQ(chmod(out.c_str(), 0777), 0);
  int job = Submit(kExampleSpool);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(QueryJob(job).state, kJobCanceled);
  EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(kExamplePrinted));
  EXPECT_NE(Text(ReadFileBytes(folder_ + "/server.log")).find("may be written by others"),
            std::string::npos);
  ASSERT_EQ(chmod(out.c_str(), 0755), 0);
  EXPECT_EQ(WaitForJobEnd(job).state, kJobCompleted);
  Bytes twice = ReadFileBytes(kExamplePrinted);
  const Bytes once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(ReadFileBytes(file), twice);

  // A link put in the file's place is not followed.
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), file.c_str()), 0);
  job = Submit(kExampleSpool);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(QueryJob(job).state, kJobCanceled);
  EXPECT_EQ(ReadFileBytes(elsewhere), Bytes{});
  EXPECT_TRUE(Answers("/"));
  Client({"cancel", "-d", "office", "-j", std::to_string(job)});
}

// The server killed, stopped and short of disk: what it keeps.
class PrinterAppSurvivalTest : public PrinterAppAdministratorTest {
 protected:
  // Sends SIGTERM to the server; returns the seconds until it ended (60
  // when it did not end within a minute, and then it is killed).
  double SecondsToStop() {
    const auto start = Clock::now();
    kill(server_, SIGTERM);
    int status = 0;
    while (waitpid(server_, &status, WNOHANG) == 0) {
      if (Clock::now() - start > std::chrono::seconds(60)) {
        kill(server_, SIGKILL);
        waitpid(server_, &status, 0);
        server_ = -1;
        return 60;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server_ = -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  void KillServer() {
    kill(server_, SIGKILL);
    int status = 0;
    waitpid(server_, &status, 0);
    server_ = -1;
  }

  // A spool file of about MIB mebibytes, one page.
  std::string LargeSpool(const std::string& name, int mib) {
    SpoolBuilder builder;
    builder.JobStart().Byte('c', 2).Word('t', 0).Word('s', 1).Byte('o', 1);
    builder.PageSettings({9, 4800, 6600, 21, 130, 1, 2});
    for (int piece = 0; piece < mib * 16; piece++) builder.Data('h', 65536 - 16);
    builder.End().EndOfJob();
    return WriteFile(name, builder.bytes);
  }
};

TEST_F(PrinterAppSurvivalTest, AFullDiskLeavesTheLastWholeState) {
  // The state on a small file system of its own.
  const std::string disk = folder_ + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  ProgramRun mounted = RunProgram("/bin/mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", disk},
                                  "/", {"PATH=/usr/bin:/bin"});
  if (mounted.exit_status != 0) {
    if (getenv("CI") != nullptr) FAIL() << "cannot mount a tmpfs: " << mounted.err;
    GTEST_SKIP() << "needs to mount a tmpfs: " << mounted.err;
  }
  struct Unmount {
    std::string path;
    ~Unmount() { RunProgram("/bin/umount", {"-l", path}, "/", {"PATH=/usr/bin:/bin"}); }
  } unmount{disk};
  StopServer();
  extra_options_ = {"state-file=" + disk + "/state"};
  StartServer();

  DeviceListener printer;
  for (const char* name : {"p1", "p2", "p3"}) AddPrinter(name, printer.Uri());
  const std::string state = disk + "/state";
  auto end = Clock::now() + std::chrono::seconds(10);
  // PAPPL saves when its main loop wakes: each request wakes it.
  while (Text(ReadFileBytes(state)).find("name=\"p3\"") == std::string::npos &&
         Clock::now() < end) {
    Answers("/");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const Bytes saved = ReadFileBytes(state);
  ASSERT_NE(Text(saved).find("name=\"p3\""), std::string::npos);

  // The disk fills up; more printers cannot be saved, and the log says so.
  {
    std::vector<char> block(4096, 'x');
    FILE* fill = fopen((disk + "/fill").c_str(), "wb");
    ASSERT_NE(fill, nullptr);
    while (fwrite(block.data(), 1, block.size(), fill) == block.size() && fflush(fill) == 0) {
    }
    fclose(fill);
  }
  for (const char* name : {"p4", "p5", "p6"}) AddPrinter(name, printer.Uri());
  end = Clock::now() + std::chrono::seconds(10);
  const std::string failure = "Unable to save the state: ";
  while (Text(ReadFileBytes(folder_ + "/server.log")).find(failure) == std::string::npos &&
         Clock::now() < end) {
    Answers("/");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string log = Text(ReadFileBytes(folder_ + "/server.log"));
  EXPECT_NE(log.find(failure), std::string::npos);
  EXPECT_NE(log.find("the previous state is kept"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(state), saved);
  StopServer();
  EXPECT_EQ(ReadFileBytes(state), saved);

  // The previous state loads whole.
  unlink((disk + "/fill").c_str());
  StartServer();
  EXPECT_EQ(Printers(), "p1\np2\np3\n");
  AddPrinter("office", printer.Uri());
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool)).state, kJobCompleted);
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
}

TEST_F(PrinterAppSurvivalTest, AJobLeftPrintingByAKilledServerPrintsAgainOrEndsWithAMessage) {
  // Two printers print a large job each, slowly (more than the sockets'
  // buffers hold); a third holds a job.
  DeviceListener first(128 * 1024);
  DeviceListener second(128 * 1024);
  DeviceListener third;
  AddPrinter("office", first.Uri());
  AddPrinter("second", second.Uri());
  AddPrinter("third", third.Uri());
  const std::string one = LargeSpool("one.spl", 16);
  const std::string two = LargeSpool("two.spl", 16);
  const int printing = Submit(one);
  const int lost = Submit(two, {}, "second");
  const int held = Submit(kExampleSpool, {"job-hold-until=indefinite"}, "third");
  auto end = Clock::now() + std::chrono::seconds(30);
  while ((first.BytesOfCurrentJob() < 256 * 1024 || second.BytesOfCurrentJob() < 256 * 1024) &&
         Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(first.BytesOfCurrentJob(), 256u * 1024);
  // The state records both jobs printing, and the held one. A job's
  // arrival alone does not make the server save its state: a change to a
  // printer does.
  EXPECT_EQ(Client({"modify", "-d", "third", "-o", "printer-location=Hall"}).exit_status, 0);
  end = Clock::now() + std::chrono::seconds(10);
  auto printing_jobs = [&] {
    const std::string text = Text(ReadFileBytes(folder_ + "/state"));
    size_t count = 0;
    for (size_t at = text.find("state=\"5\""); at != std::string::npos;
         at = text.find("state=\"5\"", at + 1)) {
      count++;
    }
    return count;
  };
  auto held_saved = [&] {
    return Text(ReadFileBytes(folder_ + "/state")).find("state=\"4\"") != std::string::npos;
  };
  while ((printing_jobs() < 2 || !held_saved()) && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(printing_jobs(), 2u);
  ASSERT_TRUE(held_saved());
  KillServer();

  // The second job's document is gone when the server starts again.
  for (const auto& entry : fs::directory_iterator(folder_ + "/spool")) {
    const std::string path = entry.path();
    if (path.find("p00002j") != std::string::npos && path.size() > 4 &&
        path.compare(path.size() - 4, 4, ".prn") == 0) {
      fs::remove(path);
    }
  }
  first.SetRate(0);
  StartServer();
  JobStatus again = WaitForJobEnd(printing, 60);
  EXPECT_EQ(again.state, kJobCompleted) << again.message;
  std::vector<Bytes> received = first.WaitForJobs(2, 60);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_LT(received[0].size(), received[1].size());
  EXPECT_TRUE(received[1] == FilterBytes(one, "1", "")) << "printed again from its first byte";
  JobStatus gone = QueryJob(lost, "second");
  EXPECT_EQ(gone.state, kJobAborted);
  EXPECT_EQ(gone.message,
            "The server stopped while the job printed, and its document is gone: it cannot be "
            "printed again.");
  EXPECT_EQ(QueryJob(held, "third").state, IPP_JSTATE_HELD);
  EXPECT_NE(Text(ReadFileBytes(folder_ + "/server.log"))
                .find("1 job(s) will print again from the start, 1 job(s) whose document is gone"),
            std::string::npos);

  // The held job is cancelled like any other; the next job prints whole.
  Client({"cancel", "-d", "third", "-j", std::to_string(held)});
  EXPECT_EQ(WaitForJobEnd(held, 30, "third").state, kJobCanceled);
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool)).state, kJobCompleted);
  received = first.WaitForJobs(3);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[2], ReadFileBytes(kExamplePrinted));
}

TEST_F(PrinterAppSurvivalTest, StopsWithinSecondsWithHeldJobsAndAnUnreachableDevice) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  AddPrinter("away", "socket://127.0.0.1:" + std::to_string(FreePort()));
  const int held = Submit(kExampleSpool, {"job-hold-until=indefinite"});
  const int waiting = Submit(kExampleSpool, {}, "away");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(SecondsToStop(), 5.0);

  // Both jobs are kept; the held one stays held.
  StartServer();
  EXPECT_EQ(QueryJob(held).state, IPP_JSTATE_HELD);
  const int waiting_state = QueryJob(waiting, "away").state;
  EXPECT_TRUE(waiting_state == IPP_JSTATE_PENDING || waiting_state == IPP_JSTATE_PROCESSING)
      << waiting_state;

  // The program's shutdown returns once the server has stopped.
  const auto start = Clock::now();
  Client({"shutdown"});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
  EXPECT_FALSE(Answers("/"));
  int status = 0;
  auto end = Clock::now() + std::chrono::seconds(2);
  while (waitpid(server_, &status, WNOHANG) == 0 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LT(Clock::now(), end) << "the server still runs after shutdown returned";
  server_ = -1;

  // And prints the next job whole when started again.
  StartServer();
  Client({"cancel", "-d", "office", "-j", std::to_string(held)});
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool)).state, kJobCompleted);
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
  Client({"cancel", "-d", "away", "-j", std::to_string(waiting)});
}

TEST_F(PrinterAppSurvivalTest, AMebibyteOfLogOnStandardErrorLeavesTheServerAnswering) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  StopServer();
  stderr_log_ = true;
  extra_options_ = {"log-file=-"};
  StartServer();
  const std::string log = folder_ + "/server.log";
  // Each request logs its whole answer at the debug level.
  for (int i = 0; i < 5000 && fs::file_size(log) < 1536 * 1024; i++) {
    ASSERT_EQ(QueryPrinter().state, IPP_PSTATE_IDLE) << "after " << fs::file_size(log) << " bytes";
  }
  EXPECT_GE(fs::file_size(log), 1536u * 1024);
  EXPECT_TRUE(Answers("/"));
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool)).state, kJobCompleted);
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], ReadFileBytes(kExamplePrinted));
  EXPECT_LT(SecondsToStop(), 5.0);
}

// The web interface as the administrator sees it, on the local socket.
class PrinterAppWebTest : public PrinterAppAdministratorTest {
 protected:
  // GET (BODY empty) or POST of BODY to PATH on the local socket; the HTTP
  // status (0: no answer), the page in *PAGE.
  int OnSocket(const std::string& path, const std::string& body, std::string* page = nullptr) {
    const std::string socket = "/run/" + name_ + ".sock";
    http_t* http =
        httpConnect2(socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return 0;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, "localhost");
    int code = 0;
    int sent;
    if (body.empty()) {
      sent = httpGet(http, path.c_str());
    } else {
      httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
      httpSetLength(http, body.size());
      sent = httpPost(http, path.c_str());
      // A page may answer before it has read the form and close the
      // connection (PAPPL's home page does), so that the form's write fails:
      // the answer is read all the same.
      if (sent == 0) httpWrite2(http, body.data(), body.size());
    }
    if (sent == 0) {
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
};

TEST_F(PrinterAppWebTest, EveryPageFormAndFindDevicesLeaveTheServerAnswering) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());

  // Every page the web interface links to, from its home page and the
  // printer's, and those PAPPL has without a link, on the local socket and
  // over TCP; each form posted back with a bad token on the local socket and
  // with a good one over TCP.
  std::vector<std::string> pages = {"/",         "/office/",          "/addprinter",     "/config",
                                    "/logs",     "/office/config",    "/office/delete",  "/network",
                                    "/security", "/office/cancelall", "/office/supplies"};
  std::string token;
  for (size_t i = 0; i < pages.size() && i < 60; i++) {
    const std::string path = pages[i];
    SCOPED_TRACE(path);
    std::string page;
    int code = OnSocket(path, "", &page);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(Answers("/"));
    EXPECT_NE(Get(path), 0);
    EXPECT_TRUE(Answers("/"));
    for (size_t at = page.find("href=\"/"); at != std::string::npos;
         at = page.find("href=\"/", at + 1)) {
      std::string link = page.substr(at + 6, page.find('"', at + 6) - at - 6);
      link = link.substr(0, link.find('?'));
      if (std::find(pages.begin(), pages.end(), link) == pages.end()) pages.push_back(link);
    }
    if (page.find("name=\"session\"") != std::string::npos) {
      if (token.empty()) token = SessionOf(page);
      EXPECT_NE(OnSocket(path, "session=bad&printer_name=evil&device_uri=socket://x:9", nullptr),
                0);
      EXPECT_TRUE(Answers("/"));
      // The system's home page takes no post; every other form is the
      // administrator's.
      EXPECT_EQ(Post(path, "session=" + SessionOf(page) + "&action=pause-printer"),
                path == "/" ? HTTP_STATUS_OK : HTTP_STATUS_FORBIDDEN);

      EXPECT_TRUE(Answers("/"));
    }
  }
  for (const char* path : {"/addprinter", "/office/jobs", "/office/media", "/office/printing"}) {
    EXPECT_NE(std::find(pages.begin(), pages.end(), path), pages.end()) << path;
  }
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Printers(), "office\n");

  // The administrator adds a printer by its device URI on the server's own
  // page (without avahi-daemon) or PAPPL's.
  std::string added;
  const std::string form =
      "session=" + token + "&printer_name=web&driver_name=zedron&device_uri=" + printer.Uri();
  int code = OnSocket("/addprinter", form, &added);
  EXPECT_TRUE(code == HTTP_STATUS_FOUND || code == HTTP_STATUS_OK) << code << added;
  EXPECT_EQ(Printers(), "office\nweb\n");

  // PAPPL-Find-Devices, on the local socket and over TCP.
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local socket" : "TCP");
    const std::string host = local ? "/run/" + name_ + ".sock" : "127.0.0.1";
    http_t* http =
        httpConnect2(host.c_str(), local ? 0 : port_, nullptr, local ? AF_LOCAL : AF_INET,
                     HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    ASSERT_NE(http, nullptr);
    ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(0x402b));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr,
                 "ipp://localhost/ipp/system");
    ippDelete(cupsDoRequest(http, request, "/ipp/system"));
    httpClose(http);
    EXPECT_TRUE(Answers("/"));
  }

  // The devices subcommand answers too, and the next job prints whole.
  ProgramRun devices = RunProgram(link_, {"devices"}, folder_, Environment());
  if (!fs::exists("/run/avahi-daemon/socket")) {
    EXPECT_EQ(devices.exit_status, 1);
    EXPECT_EQ(devices.err,
              "zedron-printer-app: finding devices and DNS-SD device names need avahi-daemon, "
              "which is not running; add printers by device URI (add -d NAME -m zedron -v "
              "socket://HOST:9100)\n");
  }
  EXPECT_TRUE(Answers("/"));
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool, {}, "web"), 30, "web").state, kJobCompleted);
  std::vector<Bytes> received = printer.WaitForJobs(1);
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
      {{"file-device-folder=out"},
       "zedron-printer-app: the folder for file output 'out' is not an absolute path\n"},
      {{"file-device-folder=/tmp"},
       "zedron-printer-app: the folder for file output /tmp may be written by others than the "
       "server's user\n"},
      {{"file-device-folder=/nonexistent/out"},
       "zedron-printer-app: the folder for file output /nonexistent/out cannot be used: No such "
       "file or directory\n"},
      {{"auth-service=login"},
       "zedron-printer-app: auth-service is not taken: the administrator works on the local "
       "socket\n"},
      {{"local-socket=zedron.sock"},
       "zedron-printer-app: the local-socket 'zedron.sock' is not an absolute path\n"},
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

// The server with a stall time of 2 s, and what the device tests look at.
class PrinterAppDeviceTest : public PrinterAppTest {
 protected:
  void SetUp() override {
    extra_options_ = {"device-stall-time=" + std::to_string(kStallSeconds)};
    PrinterAppTest::SetUp();
  }

  static constexpr int kStallSeconds = 2;

  // An IPP request to PRINTER asking for the attribute NAME; the response.
  ipp_t* PrinterRequest(ipp_op_t operation, const char* name,
                        const std::string& printer = "office") {
    http_t* http =
        httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http == nullptr) return nullptr;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 name);
    if (operation == IPP_OP_GET_JOBS) {
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                   "not-completed");
    }
    ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
    httpClose(http);
    return response;
  }

  std::vector<std::string> PrinterReasons() {
    std::vector<std::string> reasons;
    ipp_t* response = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-state-reasons");
    ipp_attribute_t* attr = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
    for (int i = 0; attr != nullptr && i < ippGetCount(attr); i++) {
      reasons.push_back(ippGetString(attr, i, nullptr));
    }
    ippDelete(response);
    return reasons;
  }

  bool PrinterShows(const std::string& reason) {
    std::vector<std::string> reasons = PrinterReasons();
    return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
  }

  // The jobs not yet ended, or -1 when the server does not answer.
  int ActiveJobs(const std::string& printer = "office") {
    ipp_t* response = PrinterRequest(IPP_OP_GET_JOBS, "job-id", printer);
    if (response == nullptr) return -1;
    int count = 0;
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr != nullptr;
         attr = ippNextAttribute(response)) {
      if (ippGetName(attr) != nullptr && strcmp(ippGetName(attr), "job-id") == 0) count++;
    }
    ippDelete(response);
    return count;
  }

  std::string Log() { return Text(ReadFileBytes(folder_ + "/server.log")); }

  // Waits up to SECONDS for the job's message to hold TEXT; returns the job.
  JobStatus WaitForMessage(int job, const std::string& text, int seconds = 30) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    JobStatus status = QueryJob(job);
    while (status.message.find(text) == std::string::npos && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      status = QueryJob(job);
    }
    return status;
  }

  // A spool file of one page of about 21 MB, in records of 65,520 bytes of
  // data: more than the connection holds on its way to a device that
  // stopped reading.
  std::string WriteLargeSpool(const std::string& name) {
    SpoolBuilder builder;
    builder.Prefix("JOB PREFIX\r\n").JobStart().Byte('c', 2).Word('t', 0).Word('s', 1);
    builder.Byte('o', 1).PageSettings({9, 4800, 6600, 21, 130, 1, 2});
    for (int record = 0; record < 20 * 16; record++) builder.Data('h', 65536 - 16);
    builder.End().EndOfJob().Raw("JOB TRAILER\r\n");
    return WriteFile(name, builder.bytes);
  }

  // How every device test ends: no job left active, the server answering,
  // and the example printed whole on a connection of its own.
  void ExpectTheNextJobPrintsWhole(DeviceListener& printer, const std::string& name = "office") {
    auto end = Clock::now() + std::chrono::seconds(30);
    while (ActiveJobs() != 0 && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ActiveJobs(), 0);
    EXPECT_TRUE(Answers("/"));
    size_t before = printer.Jobs().size();
    int job = Submit(kExampleSpool, {}, name);
    EXPECT_EQ(WaitForJobEnd(job, 30, name).state, kJobCompleted);
    std::vector<Bytes> received = printer.WaitForJobs(before + 1);
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back(), ReadFileBytes(kExamplePrinted));
  }
};

// The schemes that docs/printer-app.md lists are the ones the server takes:
// its own socket and file devices, and PAPPL's usb and snmp (dnssd needs
// avahi-daemon, which the tests do not run).
TEST_F(PrinterAppDeviceTest, EachListedDeviceSchemeIsAcceptedByAdd) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  // A file device in a folder for file output, owned by the server's user
  // and writable by it alone.
  std::string output = folder_ + "/output";
  ASSERT_EQ(mkdir(output.c_str(), 0700), 0);
  ASSERT_TRUE(WriteBytesToFile(output + "/office.prn", Bytes()));
  StopServer();
  extra_options_.push_back("file-device-folder=" + output);
  StartServer();
  AddPrinter("tofile", "file://" + output + "/office.prn");

  ProgramRun listed = Client({"printers"});
  EXPECT_NE(listed.out.find("office"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("tofile"), std::string::npos) << listed.out;
  // PAPPL's own schemes for USB and SNMP printers are taken too; DNS-SD
  // devices need avahi-daemon, which the tests do not run.
  AddPrinter("usb", "usb://Maker/Model?serial=1");
  AddPrinter("snmp", "snmp://127.0.0.1/");
  ProgramRun refused = RunProgram(
      link_,
      {"add", "-d", "refused", "-m", "zedron", "-v", "dnssd://Printer._pdl-datastream._tcp.local/"},
      folder_, Environment(), 60);
  EXPECT_NE(refused.exit_status, 0) << refused.out << refused.err;
  listed = Client({"printers"});
  for (const char* name : {"usb", "snmp"}) {
    EXPECT_NE(listed.out.find(name), std::string::npos) << name << listed.out;
  }
  EXPECT_EQ(listed.out.find("refused"), std::string::npos) << listed.out;

  // Each prints the example whole.
  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool, {}, "tofile"), 30, "tofile").state, kJobCompleted);
  EXPECT_EQ(ReadFileBytes(output + "/office.prn"), ReadFileBytes(kExamplePrinted));
  ExpectTheNextJobPrintsWhole(printer);
}

// A device that stops reading is shown on the printer and in the job; the
// job waits for it and goes on, whole, when it reads again.
TEST_F(PrinterAppDeviceTest, ADeviceThatTakesNoDataIsShownAndTheJobGoesOnWhenItReads) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  std::string spool = WriteLargeSpool("large.spl");
  printer.Stall(true);
  int job = Submit(spool);
  ASSERT_NE(job, 0);
  const std::string told =
      "the printer at 127.0.0.1:" + printer.Uri().substr(printer.Uri().rfind(':') + 1) +
      " has taken no data for " + std::to_string(kStallSeconds) + " s";
  JobStatus status = WaitForMessage(job, told);
  EXPECT_EQ(status.message, told);
  EXPECT_EQ(status.state, IPP_JSTATE_PROCESSING);
  EXPECT_TRUE(PrinterShows("offline"));
  EXPECT_NE(Log().find(told), std::string::npos);
  EXPECT_EQ(ActiveJobs(), 1);

  printer.Stall(false);
  status = WaitForJobEnd(job, 60);
  EXPECT_EQ(status.state, kJobCompleted) << status.message;
  EXPECT_EQ(status.message, "Job completed.");
  EXPECT_FALSE(PrinterShows("offline"));
  std::vector<Bytes> received = printer.WaitForJobs(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0] == FilterBytes(spool, "1", ""));
  ExpectTheNextJobPrintsWhole(printer);
}

// A cancel ends a job whose device takes no data within seconds, and closes
// its connection.
TEST_F(PrinterAppDeviceTest, ACancelEndsAJobWhoseDeviceTakesNoData) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  std::string spool = WriteLargeSpool("large.spl");
  printer.Stall(true);
  int job = Submit(spool);
  ASSERT_NE(job, 0);
  WaitForMessage(job, "has taken no data");

  auto cancelled = Clock::now();
  ippDelete(JobRequest(IPP_OP_CANCEL_JOB, job));
  JobStatus status = WaitForJobEnd(job, 30);
  EXPECT_EQ(status.state, kJobCanceled) << status.message;
  EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(5));
  EXPECT_FALSE(PrinterShows("offline"));

  // The connection was closed: reading again, the device gets an end to it.
  printer.Stall(false);
  std::vector<Bytes> received = printer.WaitForJobs(1, 30);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_LT(received[0].size(), ReadFileBytes(spool).size());
  ExpectTheNextJobPrintsWhole(printer);
}

// A job cut short mid-record, by a cancel or by a failure, while the next
// job waits: the next job reaches the device on a connection of its own,
// never after the cut record.
TEST_F(PrinterAppDeviceTest, AJobCutMidRecordLeavesTheNextJobOnANewConnection) {
  DeviceListener printer(256 * 1024);
  AddPrinter("office", printer.Uri());
  std::string spool = WriteLargeSpool("large.spl");
  const Bytes whole = FilterBytes(spool, "1", "");
  const Bytes example = ReadFileBytes(kExamplePrinted);

  for (const char* cut : {"cancel", "failure"}) {
    SCOPED_TRACE(cut);
    size_t before = printer.Jobs().size();
    int job = Submit(spool);
    ASSERT_NE(job, 0);
    auto end = Clock::now() + std::chrono::seconds(30);
    while (printer.BytesOfCurrentJob() < 256 * 1024 && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The next job is queued while the device is still open for this one.
    int next = Submit(kExampleSpool);
    if (strcmp(cut, "cancel") == 0) {
      ippDelete(JobRequest(IPP_OP_CANCEL_JOB, job));
    } else {
      // The spool file loses its end under the send: a block of page data
      // cannot be read, and the job fails.
      for (const auto& entry : fs::recursive_directory_iterator(folder_ + "/spool")) {
        if (entry.is_regular_file() && entry.file_size() > 10 * 1000 * 1000) {
          fs::resize_file(entry.path(), 5 * 1000 * 1000);
        }
      }
    }
    JobStatus status = WaitForJobEnd(job, 60);
    EXPECT_EQ(status.state, strcmp(cut, "cancel") == 0 ? kJobCanceled : kJobAborted)
        << status.message;
    EXPECT_EQ(WaitForJobEnd(next, 60).state, kJobCompleted);

    std::vector<Bytes> received = printer.WaitForJobs(before + 2, 60);
    ASSERT_EQ(received.size(), before + 2);
    // The cut job alone on its connection, a beginning of the whole job's
    // bytes; the next job alone on the next.
    const Bytes& cut_job = received[before];
    EXPECT_LT(cut_job.size(), whole.size());
    EXPECT_GE(cut_job.size(), 256u * 1024);
    auto differ = std::mismatch(cut_job.begin(), cut_job.end(), whole.begin());
    EXPECT_TRUE(differ.first == cut_job.end())
        << "at " << (differ.first - cut_job.begin()) << " of " << cut_job.size();
    EXPECT_EQ(received[before + 1], example);
  }
  ExpectTheNextJobPrintsWhole(printer);
}

// A folder for file output, owned by the server's user and writable by it
// alone, on a file system of SIZE bytes of its own when SIZE is not 0 (a
// disk that fills); unmounted when the test ends.
struct OutputFolder {
  OutputFolder(const std::string& path_, size_t size) : path(path_) {
    mkdir(path.c_str(), 0700);
    if (size != 0) {
      mounted = RunProgram("/bin/mount",
                           {"-t", "tmpfs", "-o", "size=" + std::to_string(size) + ",mode=0700",
                            "tmpfs", path},
                           "/", {"PATH=/usr/bin:/bin"}, 30)
                    .exit_status == 0;
    }
  }
  ~OutputFolder() {
    if (mounted) RunProgram("/bin/umount", {path}, "/", {"PATH=/usr/bin:/bin"}, 30);
  }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  std::string path;
  bool mounted = false;
};

// A job that fails on a file device once bytes went out, here on a full
// disk, is taken out of the file: the file holds the whole jobs alone, and
// the next one follows the last whole job.
TEST_F(PrinterAppDeviceTest, AFileDeviceKeepsOnlyWholeJobs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
  OutputFolder output(folder_ + "/output", 2 * 1024 * 1024);
  ASSERT_TRUE(output.mounted);
  const std::string file = output.path + "/office.prn";
  ASSERT_TRUE(WriteBytesToFile(file, Bytes()));
  StopServer();
  extra_options_.push_back("file-device-folder=" + output.path);
  StartServer();
  AddPrinter("tofile", "file://" + file);
  const Bytes example = ReadFileBytes(kExamplePrinted);

  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool, {}, "tofile"), 30, "tofile").state, kJobCompleted);
  JobStatus failed =
      WaitForJobEnd(Submit(WriteLargeSpool("large.spl"), {}, "tofile"), 60, "tofile");
  EXPECT_EQ(failed.state, kJobAborted) << failed.message;
  EXPECT_TRUE(ReadFileBytes(file) == example) << ReadFileBytes(file).size() << " bytes";

  EXPECT_EQ(WaitForJobEnd(Submit(kExampleSpool, {}, "tofile"), 30, "tofile").state, kJobCompleted);
  Bytes twice = example;
  twice.insert(twice.end(), example.begin(), example.end());
  EXPECT_TRUE(ReadFileBytes(file) == twice) << ReadFileBytes(file).size() << " bytes";
  EXPECT_EQ(ActiveJobs("tofile"), 0);
  EXPECT_TRUE(Answers("/"));
  StopServer();
}

// A file device whose name is a link writes nowhere: the link is not
// followed, and the job waits for a file it may write until it is
// cancelled.
TEST_F(PrinterAppDeviceTest, AFileDeviceFollowsNoLink) {
  OutputFolder output(folder_ + "/output", 0);
  const std::string target = folder_ + "/target";
  ASSERT_TRUE(WriteBytesToFile(target, Bytes{'k', 'e', 'e', 'p'}));
  ASSERT_EQ(symlink(target.c_str(), (output.path + "/office.prn").c_str()), 0);
  StopServer();
  extra_options_.push_back("file-device-folder=" + output.path);
  StartServer();
  ProgramRun added = RunProgram(
      link_, {"add", "-d", "tofile", "-m", "zedron", "-v", "file://" + output.path + "/office.prn"},
      folder_, Environment(), 60);
  if (added.exit_status == 0) {
    int job = Submit(kExampleSpool, {}, "tofile");
    ASSERT_NE(job, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(QueryJob(job, "tofile").state, kJobCanceled);
    ippDelete(JobRequest(IPP_OP_CANCEL_JOB, job, "tofile"));
    EXPECT_EQ(WaitForJobEnd(job, 30, "tofile").state, kJobCanceled);
  }
  EXPECT_EQ(ReadFileBytes(target), (Bytes{'k', 'e', 'e', 'p'}));
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  ExpectTheNextJobPrintsWhole(printer);
}

// A device that cannot be reached is shown like one that takes no data; the
// job waits for it, and a cancel ends it.
TEST_F(PrinterAppDeviceTest, ADeviceThatCannotBeReachedIsShownAndACancelEndsTheJob) {
  const std::string where = "127.0.0.1:" + std::to_string(FreePort());
  AddPrinter("office", "socket://" + where);
  int job = Submit(kExampleSpool);
  ASSERT_NE(job, 0);
  JobStatus status = WaitForMessage(job, "cannot be reached");
  EXPECT_EQ(status.message.rfind("the printer at " + where + " cannot be reached: ", 0), 0u)
      << status.message;
  EXPECT_EQ(status.state, IPP_JSTATE_PROCESSING);
  EXPECT_TRUE(PrinterShows("offline"));

  auto cancelled = Clock::now();
  ippDelete(JobRequest(IPP_OP_CANCEL_JOB, job));
  EXPECT_EQ(WaitForJobEnd(job, 30).state, kJobCanceled);
  EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(5));
  EXPECT_FALSE(PrinterShows("offline"));
  DeviceListener printer;
  AddPrinter("second", printer.Uri());
  ExpectTheNextJobPrintsWhole(printer, "second");
}

// Jobs refused before their first byte, by PAPPL or by the driver, open no
// connection to the device.
TEST_F(PrinterAppDeviceTest, AJobRefusedBeforeItsFirstByteOpensNoConnection) {
  DeviceListener printer;
  AddPrinter("office", printer.Uri());
  Bytes example = ReadFileBytes(kExampleSpool);
  std::string damaged = WriteFile("damaged.spl", Bytes(example.begin(), example.begin() + 60));
  std::string pdf = WriteFile("document.pdf", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
  for (int job : {Submit(damaged), SubmitWithIpptool(damaged, kSpoolType),
                  SubmitWithIpptool(pdf, "application/pdf")}) {
    ASSERT_NE(job, 0);
    EXPECT_EQ(WaitForJobEnd(job).state, kJobAborted);
  }
  EXPECT_EQ(printer.Connections(), 0u);
  ExpectTheNextJobPrintsWhole(printer);
  EXPECT_EQ(printer.Connections(), 1u);
}

TEST(PrinterAppProgramTest, AServerRefusesABadStallTime) {
  std::string folder = fs::temp_directory_path() / "zedron-printer-app-stall";
  for (const char* value : {"0", "soon", "86401", ""}) {
    SCOPED_TRACE(value);
    ProgramRun run = RunProgram(
        BuiltFile("zedron-printer-app"),
        {"server", "-o", "spool-directory=" + folder, "-o", "state-file=" + folder + ".state", "-o",
         std::string("device-stall-time=") + value},
        "/", {"LANG=C"}, 30);
    EXPECT_EQ(run.exit_status, 1);
    std::string message =
        std::string("zedron-printer-app: bad device-stall-time '") + value + "'\n";
    EXPECT_EQ(run.err.rfind(message, 0), 0u) << run.err;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
