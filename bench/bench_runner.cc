// Runs the speed and memory benchmark of the program and prints its table.
//
//   bench_runner BIN_DIR WORK_DIR RUNS [CASE ...]
//
// For each case it has bench_spool write the spool file into WORK_DIR, then
// runs the real program (`zedron SPOOL NAMEFILE "" file:OUT n`) and the
// baseline copy (baseline_copy SPOOL OUT PASSES BYTES_OUT) RUNS times each,
// alternating, and takes the median of each figure: the wall time from
// start to exit, and the peak resident memory that wait4 reports for the
// child. Every program run is checked: exit status 0 (1 for the malformed
// file, which must fail with a message), the spool file kept, and exactly
// the expected number of bytes in the output file (none for the malformed
// file). Outputs are removed
// after each run, the spool file after its case.
//
// Prints a Markdown table on standard output and progress on standard
// error. Exits 0 when every check and every target holds, 1 otherwise.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCaseCount = 6;
constexpr double kMemoryLimitKiB = 16 * 1024;

// What bench_spool says about a case.
struct CaseInfo {
  std::string name;
  std::string what;
  unsigned long long bytes_in = 0;
  unsigned long long bytes_out = 0;
  unsigned long long prefix = 0;
  int passes = 1;
  bool fails = false;
  double time_target = 1.25;
};

// One finished child.
struct ChildRun {
  bool exited = false;
  int exit_status = -1;
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  long max_rss_kib = 0;
};

// The figures of one case.
struct CaseResult {
  CaseInfo info;
  int number = 0;
  bool checks_passed = true;
  double program_seconds = 0;
  double baseline_seconds = 0;
  double program_cpu_seconds = 0;
  double baseline_cpu_seconds = 0;
  double program_rss_kib = 0;
  double baseline_rss_kib = 0;
};

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Size of PATH, or -1 when it does not exist.
long long FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

std::string ReadText(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// Runs ARGS[0] with ARGS, standard input from /dev/null and standard output
// and error into ERR_PATH, in the C locale; waits for it and measures it.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& err_path) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ChildRun run;
  double start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(err, 1);
    dup2(err, 2);
    setenv("LC_ALL", "C", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = Now() - start;
  run.exited = WIFEXITED(status);
  run.exit_status = run.exited ? WEXITSTATUS(status) : -1;
  run.max_rss_kib = usage.ru_maxrss;
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return run;
}

// Asks bench_spool for case NUMBER written to SPOOL_PATH.
bool MakeSpoolFile(const std::string& bin_dir, int number, const std::string& spool_path,
                   CaseInfo* info) {
  std::string command =
      "'" + bin_dir + "/bench_spool' " + std::to_string(number) + " '" + spool_path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string line;
  char chunk[1024];
  while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr) line += chunk;
  if (pclose(pipe) != 0) return false;
  if (!line.empty() && line.back() == '\n') line.pop_back();

  // NAME=VALUE words; what= takes the rest of the line.
  size_t at = 0;
  while (at < line.size()) {
    size_t equals = line.find('=', at);
    if (equals == std::string::npos) break;
    std::string key = line.substr(at, equals - at);
    size_t end = key == "what" ? line.size() : line.find(' ', equals);
    if (end == std::string::npos) end = line.size();
    std::string value = line.substr(equals + 1, end - equals - 1);
    if (key == "name") info->name = value;
    if (key == "what") info->what = value;
    if (key == "bytes_in") info->bytes_in = std::strtoull(value.c_str(), nullptr, 10);
    if (key == "bytes_out") info->bytes_out = std::strtoull(value.c_str(), nullptr, 10);
    if (key == "prefix") info->prefix = std::strtoull(value.c_str(), nullptr, 10);
    if (key == "passes") info->passes = std::atoi(value.c_str());
    if (key == "fails") info->fails = value == "1";
    if (key == "time_target") info->time_target = std::strtod(value.c_str(), nullptr);
    at = end + 1;
  }
  return !info->name.empty() && FileSize(spool_path) == static_cast<long long>(info->bytes_in);
}

// The paths of one case's run.
struct CasePaths {
  std::string spool;
  std::string name_file;
  std::string program_out;
  std::string baseline_out;
  std::string err;
};

// COUNT bytes of PATH from OFFSET on (fewer when it is shorter).
std::string ReadBytesAt(const std::string& path, unsigned long long offset, size_t count) {
  std::string bytes(count, '\0');
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  ssize_t got = pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// Whether the program's output begins with the spool file's first bytes,
// up to 4 KiB of its prefix of PREFIX bytes, and has the job-start marker
// right after the prefix.
bool StartsWithPrefixAndMarker(const CasePaths& paths, unsigned long long prefix) {
  size_t compared = prefix < 4096 ? static_cast<size_t>(prefix) : 4096;
  std::string spool = ReadBytesAt(paths.spool, 0, compared);
  return spool.size() == compared && ReadBytesAt(paths.program_out, 0, compared) == spool &&
         ReadBytesAt(paths.program_out, prefix, 3) == "\x1B\x27\x31";
}

// Runs the program once on the case and checks what it did. SHOW prints
// the message that a failing job shows.
bool RunProgramOnce(const std::string& bin_dir, const CasePaths& paths, const CaseInfo& info,
                    bool show, ChildRun* run) {
  // The launcher reads and deletes the document-name file on every run.
  WriteText(paths.name_file, "benchmark " + info.name);
  *run =
      RunChild({bin_dir + "/zedron", paths.spool, "job.nam", "", "file:" + paths.program_out, "n"},
               paths.err);
  long long out = FileSize(paths.program_out);
  std::string err = ReadText(paths.err);
  // Once per case, a look at the bytes too: the prefix unchanged, then the
  // rebuilt job header's job-start marker.
  bool head_right = !show || info.fails || StartsWithPrefixAndMarker(paths, info.prefix);
  unlink(paths.program_out.c_str());
  unlink(paths.name_file.c_str());

  bool ok = true;
  int want_status = info.fails ? 1 : 0;
  if (!run->exited || run->exit_status != want_status) {
    std::fprintf(stderr, "  program ended with status %d (want %d)\n", run->exit_status,
                 want_status);
    ok = false;
  }
  if (FileSize(paths.spool) != static_cast<long long>(info.bytes_in)) {
    std::fprintf(stderr, "  the spool file was not kept\n");
    ok = false;
  }
  if (!head_right) {
    std::fprintf(stderr, "  the output does not begin with the prefix and the job-start marker\n");
    ok = false;
  }
  // A job that fails leaves no output file behind.
  if (info.fails && out < 0) out = 0;
  unsigned long long want = info.fails ? 0 : info.bytes_out;
  if (out < 0 || static_cast<unsigned long long>(out) != want) {
    std::fprintf(stderr, "  program sent %lld bytes, want %llu\n", out, want);
    ok = false;
  }
  // A job that goes through shows only the keep notice; one that fails
  // shows its failure message after it.
  bool failure_shown =
      err.find("isn't deleted") != std::string::npos && err.size() > err.find("isn't deleted") + 16;
  if (info.fails != failure_shown) {
    std::fprintf(stderr, "  unexpected messages: %s\n", err.c_str());
    ok = false;
  }
  if (show && info.fails) {
    std::string message = err.substr(err.find("isn't deleted") + 14);
    for (char& c : message) c = c == '\n' ? ' ' : c;
    std::fprintf(stderr, "  the program shows: %s\n", message.c_str());
  }
  return ok;
}

bool RunBaselineOnce(const std::string& bin_dir, const CasePaths& paths, const CaseInfo& info,
                     ChildRun* run) {
  unsigned long long out_bytes = info.fails ? 0 : info.bytes_out;
  *run = RunChild({bin_dir + "/baseline_copy", paths.spool, paths.baseline_out,
                   std::to_string(info.passes), std::to_string(out_bytes)},
                  paths.err);
  long long out = FileSize(paths.baseline_out);
  unlink(paths.baseline_out.c_str());
  if (!run->exited || run->exit_status != 0 || out != static_cast<long long>(out_bytes)) {
    std::fprintf(stderr, "  baseline failed\n");
    return false;
  }
  return true;
}

bool RunCase(const std::string& bin_dir, const std::string& work_dir, int number, int runs,
             CaseResult* result) {
  CasePaths paths;
  paths.spool = work_dir + "/job" + std::to_string(number) + ".spl";
  paths.name_file = work_dir + "/job.nam";
  paths.program_out = work_dir + "/out.prn";
  paths.baseline_out = work_dir + "/baseline.out";
  paths.err = work_dir + "/messages.txt";
  result->number = number;
  result->checks_passed = false;

  std::fprintf(stderr, "case %d: writing the spool file\n", number);
  if (!MakeSpoolFile(bin_dir, number, paths.spool, &result->info)) {
    std::fprintf(stderr, "  bench_spool failed\n");
    unlink(paths.spool.c_str());
    return false;
  }
  const CaseInfo& info = result->info;
  std::fprintf(stderr, "case %d: %s (%s), %d runs each\n", number, info.name.c_str(),
               info.what.c_str(), runs);

  // One run of each to warm the page cache and check the program's output.
  ChildRun run;
  bool ok = RunProgramOnce(bin_dir, paths, info, true, &run);
  ok = RunBaselineOnce(bin_dir, paths, info, &run) && ok;

  std::vector<double> program_seconds, baseline_seconds, program_rss, baseline_rss;
  std::vector<double> program_cpu, baseline_cpu;
  // BENCH_VERBOSE=1 shows every run, for a look at the spread.
  const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
  for (int i = 0; i < runs && ok; i++) {
    // Alternate which goes first, so that neither always follows the other.
    for (int turn = 0; turn < 2 && ok; turn++) {
      bool program_turn = (turn == 0) == (i % 2 == 0);
      if (program_turn) {
        ok = RunProgramOnce(bin_dir, paths, info, false, &run);
        program_seconds.push_back(run.seconds);
        if (verbose) std::fprintf(stderr, "    program  %.4f s\n", run.seconds);
        program_cpu.push_back(run.cpu_seconds);
        program_rss.push_back(static_cast<double>(run.max_rss_kib));
      } else {
        ok = RunBaselineOnce(bin_dir, paths, info, &run);
        baseline_seconds.push_back(run.seconds);
        if (verbose) std::fprintf(stderr, "    baseline %.4f s\n", run.seconds);
        baseline_cpu.push_back(run.cpu_seconds);
        baseline_rss.push_back(static_cast<double>(run.max_rss_kib));
      }
    }
  }
  unlink(paths.spool.c_str());
  unlink(paths.err.c_str());
  result->checks_passed = ok;
  result->program_seconds = Median(program_seconds);
  result->baseline_seconds = Median(baseline_seconds);
  result->program_cpu_seconds = Median(program_cpu);
  result->baseline_cpu_seconds = Median(baseline_cpu);
  result->program_rss_kib = Median(program_rss);
  result->baseline_rss_kib = Median(baseline_rss);
  if (ok) {
    std::fprintf(stderr,
                 "  program %.3f s, baseline %.3f s, ratio %.2f; CPU %.3f s against %.3f s, "
                 "ratio %.2f; peak RSS %.1f MiB\n",
                 result->program_seconds, result->baseline_seconds,
                 result->program_seconds / result->baseline_seconds, result->program_cpu_seconds,
                 result->baseline_cpu_seconds,
                 result->program_cpu_seconds / result->baseline_cpu_seconds,
                 result->program_rss_kib / 1024);
  }
  return ok;
}

// Prints the table; returns true when every case met its targets.
bool PrintTable(const std::vector<CaseResult>& results) {
  bool all_met = true;
  std::printf(
      "| case | bytes in | bytes out | program s | baseline s | ratio (target) | CPU ratio | peak "
      "RSS MiB (limit) | baseline RSS MiB | result |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|---|\n");
  for (const CaseResult& result : results) {
    const CaseInfo& info = result.info;
    double ratio = result.program_seconds / result.baseline_seconds;
    // The prefix is held whole by design, so it counts on top of the limit.
    double memory_limit_kib = kMemoryLimitKiB + static_cast<double>(info.prefix) / 1024;
    bool time_met = ratio <= info.time_target;
    bool memory_met = result.program_rss_kib < memory_limit_kib;
    const char* verdict = !result.checks_passed      ? "WRONG OUTPUT"
                          : time_met && memory_met   ? "ok"
                          : !time_met && !memory_met ? "MISSED time, memory"
                          : !time_met                ? "MISSED time"
                                                     : "MISSED memory";
    all_met = all_met && result.checks_passed && time_met && memory_met;
    std::printf(
        "| %d %s | %llu | %llu | %.3f | %.3f | %.2f (%.2f) | %.2f | %.1f (%.0f) | %.1f | %s |\n",
        result.number, info.name.c_str(), info.bytes_in, info.fails ? 0ULL : info.bytes_out,
        result.program_seconds, result.baseline_seconds, ratio, info.time_target,
        result.program_cpu_seconds / result.baseline_cpu_seconds, result.program_rss_kib / 1024,
        memory_limit_kib / 1024, result.baseline_rss_kib / 1024, verdict);
  }
  return all_met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_runner BIN_DIR WORK_DIR RUNS [CASE ...]\n");
    return 2;
  }
  std::string bin_dir = argv[1];
  std::string work_dir = argv[2];
  int runs = std::atoi(argv[3]);
  if (runs < 1) runs = 1;
  std::vector<int> cases;
  for (int i = 4; i < argc; i++) cases.push_back(std::atoi(argv[i]));
  if (cases.empty()) {
    for (int number = 1; number <= kCaseCount; number++) cases.push_back(number);
  }

  std::vector<CaseResult> results;
  for (int number : cases) {
    if (number < 1 || number > kCaseCount) {
      std::fprintf(stderr, "no case %d\n", number);
      return 2;
    }
    CaseResult result;
    RunCase(bin_dir, work_dir, number, runs, &result);
    results.push_back(result);
  }
  return PrintTable(results) ? 0 : 1;
}
