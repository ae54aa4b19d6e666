// SPDX-License-Identifier: Apache-2.0
// Runs the speed and memory benchmark of the program and prints its table.
//
//   bench_runner BIN_DIR WORK_DIR RUNS [CASE ...]
//
// Cases 1 to 6 and 8 run when none is named (case 7 is bench/inspect.sh's).
// For each case it has bench_spool write the spool file and its shape file
// into WORK_DIR, then runs each contender once to warm the page cache and
// RUNS times more, taking turns, and takes the median of each figure: the
// wall time from start to exit, the CPU time, and the peak resident memory
// that wait4 reports for the child. The contenders:
//
// - cases 1 to 6: the real program (`zedron SPOOL NAMEFILE "" file:OUT n`)
//   and the plain copy (baseline_copy SPOOL OUT PASSES BYTES_OUT); for the
//   cases judged against their shape (2 and 3) also the shape baseline
//   (baseline_shape SPOOL SHAPE OUT), whose output must equal the
//   program's byte for byte.
// - case 8: the CUPS filter (`zedrontoraw 1 bench title 1 "" SPOOL`)
//   against `cat` of the job's rebuilt bytes (written once beforehand by
//   the program to a file printer), each into a pipe that a plain reader
//   drains; the time runs until writer and reader have ended.
//
// Every run is checked: exit status 0 (1 for the malformed file, which must
// fail with a message and leave no output), the spool file kept, exactly
// the expected number of bytes out; once per case, the output's head (the
// prefix and the job-start marker), and for the filter its bytes against
// the rebuilt ones. Outputs are removed after each run, the spool file
// after its case.
//
// Prints a Markdown table on standard output and progress on standard
// error. Exits 0 when every check and every target holds, 1 otherwise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_runs.h"

namespace {

constexpr int kLastCase = 8;
constexpr int kInspectorCase = 7;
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
  double shape_target = 0;  // 0: not judged against its shape
  bool filter = false;
};

// Who runs in a case: the program (the filter in the filter case), the
// plain copy (cat in the filter case), and the shape baseline.
enum Contender { kProgram = 0, kCopy = 1, kShape = 2, kContenders = 3 };

// The runs of one contender, and their medians.
struct Samples {
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  std::vector<double> rss_kib;
};

struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;
  double rss_kib = 0;
};

// The figures of one case.
struct CaseResult {
  CaseInfo info;
  int number = 0;
  bool checks_passed = true;
  Figures figures[kContenders];
};

// The paths of one case's runs.
struct CasePaths {
  std::string spool;
  std::string shape;
  std::string name_file;
  std::string program_out;
  std::string copy_out;
  std::string shape_out;
  std::string rebuilt;    // the filter case's job as the program sends it
  std::string pipe_copy;  // what the reader of the filter's pipe got, once
  std::string err;
};

// What every run of a case needs.
struct CaseSetup {
  std::string bin_dir;
  CasePaths paths;
  CaseInfo info;
};

void AddSample(const ChildRun& run, Samples* samples) {
  samples->seconds.push_back(run.seconds);
  samples->cpu_seconds.push_back(run.cpu_seconds);
  samples->rss_kib.push_back(static_cast<double>(run.max_rss_kib));
}

Figures MedianFigures(const Samples& samples) {
  Figures figures;
  figures.seconds = Median(samples.seconds);
  figures.cpu_seconds = Median(samples.cpu_seconds);
  figures.rss_kib = Median(samples.rss_kib);
  return figures;
}

// Asks bench_spool for case NUMBER written to SPOOL_PATH (and its shape).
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
    if (key == "shape_target") info->shape_target = std::strtod(value.c_str(), nullptr);
    if (key == "filter") info->filter = value == "1";
    at = end + 1;
  }
  return !info->name.empty() && FileSize(spool_path) == static_cast<long long>(info->bytes_in);
}

// Whether OUT begins with the spool file's first bytes, up to 4 KiB of its
// prefix of PREFIX bytes, and has the job-start marker right after the
// prefix.
bool StartsWithPrefixAndMarker(const std::string& spool, const std::string& out,
                               unsigned long long prefix) {
  size_t compared = prefix < 4096 ? static_cast<size_t>(prefix) : 4096;
  std::string head = ReadBytesAt(spool, 0, compared);
  return head.size() == compared && ReadBytesAt(out, 0, compared) == head &&
         ReadBytesAt(out, prefix, 3) == "\x1B\x27\x31";
}

// Whether the spool file is still there, whole.
bool SpoolKept(const CaseSetup& setup) {
  if (FileSize(setup.paths.spool) == static_cast<long long>(setup.info.bytes_in)) return true;
  std::fprintf(stderr, "  the spool file was not kept\n");
  return false;
}

// Whether RUN ended with WANT_STATUS; says what went wrong when not.
bool EndedWith(const char* who, const ChildRun& run, int want_status) {
  if (run.exited && run.exit_status == want_status) return true;
  std::fprintf(stderr, "  %s ended with status %d (want %d)\n", who, run.exit_status, want_status);
  return false;
}

// Whether WHO sent GOT bytes, as the case wants; says so when not.
bool SentExpected(const char* who, long long got, unsigned long long want) {
  if (got >= 0 && static_cast<unsigned long long>(got) == want) return true;
  std::fprintf(stderr, "  %s sent %lld bytes, want %llu\n", who, got, want);
  return false;
}

// Runs the program once on the case, with its output to OUT, and checks
// what it did. A WARM_UP run also shows the message of a failing job,
// checks the output's head and keeps the output for the caller.
bool RunProgramOnce(const CaseSetup& setup, const std::string& out, bool warm_up, ChildRun* run) {
  const CasePaths& paths = setup.paths;
  const CaseInfo& info = setup.info;
  // The launcher reads and deletes the document-name file on every run.
  WriteText(paths.name_file, "benchmark " + info.name);
  *run = RunChild({setup.bin_dir + "/zedron", paths.spool, "job.nam", "", "file:" + out, "n"},
                  paths.err);
  long long sent = FileSize(out);
  std::string err = ReadText(paths.err);
  // Once per case, a look at the bytes too: the prefix unchanged, then the
  // rebuilt job header's job-start marker.
  bool head_right =
      !warm_up || info.fails || StartsWithPrefixAndMarker(paths.spool, out, info.prefix);
  if (!warm_up) unlink(out.c_str());
  unlink(paths.name_file.c_str());

  bool ok = EndedWith("program", *run, info.fails ? 1 : 0);
  ok = SpoolKept(setup) && ok;
  if (!head_right) {
    std::fprintf(stderr, "  the output does not begin with the prefix and the job-start marker\n");
    ok = false;
  }
  // A job that fails leaves no output file behind.
  if (info.fails && sent < 0) sent = 0;
  ok = SentExpected("program", sent, info.fails ? 0 : info.bytes_out) && ok;
  // A job that goes through shows only the keep notice; one that fails
  // shows its failure message after it.
  bool failure_shown =
      err.find("isn't deleted") != std::string::npos && err.size() > err.find("isn't deleted") + 16;
  if (info.fails != failure_shown) {
    std::fprintf(stderr, "  unexpected messages: %s\n", err.c_str());
    ok = false;
  }
  if (warm_up && info.fails) {
    std::string message = err.substr(err.find("isn't deleted") + 14);
    for (char& c : message) c = c == '\n' ? ' ' : c;
    std::fprintf(stderr, "  the program shows: %s\n", message.c_str());
  }
  return ok;
}

bool RunCopyOnce(const CaseSetup& setup, ChildRun* run) {
  const CasePaths& paths = setup.paths;
  unsigned long long out_bytes = setup.info.fails ? 0 : setup.info.bytes_out;
  *run = RunChild({setup.bin_dir + "/baseline_copy", paths.spool, paths.copy_out,
                   std::to_string(setup.info.passes), std::to_string(out_bytes)},
                  paths.err);
  long long sent = FileSize(paths.copy_out);
  unlink(paths.copy_out.c_str());
  return EndedWith("baseline_copy", *run, 0) && SentExpected("baseline_copy", sent, out_bytes);
}

// Runs the shape baseline once; a WARM_UP run keeps its output for the
// caller.
bool RunShapeOnce(const CaseSetup& setup, bool warm_up, ChildRun* run) {
  const CasePaths& paths = setup.paths;
  *run = RunChild({setup.bin_dir + "/baseline_shape", paths.spool, paths.shape, paths.shape_out},
                  paths.err);
  long long sent = FileSize(paths.shape_out);
  if (!warm_up) unlink(paths.shape_out.c_str());
  return EndedWith("baseline_shape", *run, 0) &&
         SentExpected("baseline_shape", sent, setup.info.bytes_out);
}

// Runs the filter once into a pipe. A WARM_UP run also compares what came
// through the pipe with the rebuilt job.
bool RunFilterOnce(const CaseSetup& setup, bool warm_up, ChildRun* run) {
  const CasePaths& paths = setup.paths;
  long long counted = -1;
  *run = RunIntoPipe({setup.bin_dir + "/zedrontoraw", "1", "bench", "title", "1", "", paths.spool},
                     paths.err, warm_up ? paths.pipe_copy : std::string(), &counted);
  bool ok = EndedWith("zedrontoraw", *run, 0);
  ok = SpoolKept(setup) && ok;
  ok = SentExpected("zedrontoraw", counted, setup.info.bytes_out) && ok;
  if (warm_up) {
    if (!SameBytes(paths.pipe_copy, paths.rebuilt)) {
      std::fprintf(stderr, "  the filter's bytes differ from the program's\n");
      ok = false;
    }
    unlink(paths.pipe_copy.c_str());
  }
  return ok;
}

bool RunCatOnce(const CaseSetup& setup, ChildRun* run) {
  long long counted = -1;
  *run = RunIntoPipe({"cat", setup.paths.rebuilt}, setup.paths.err, std::string(), &counted);
  return EndedWith("cat", *run, 0) && SentExpected("cat", counted, setup.info.bytes_out);
}

// Runs WHO once on the case.
bool RunOnce(const CaseSetup& setup, Contender who, bool warm_up, ChildRun* run) {
  if (who == kShape) return RunShapeOnce(setup, warm_up, run);
  if (setup.info.filter) {
    return who == kProgram ? RunFilterOnce(setup, warm_up, run) : RunCatOnce(setup, run);
  }
  return who == kProgram ? RunProgramOnce(setup, setup.paths.program_out, warm_up, run)
                         : RunCopyOnce(setup, run);
}

// Whether the shape baseline runs for the case: for every case but the
// filter's; only those with a shape target are judged by it.
bool RunsShape(const CaseInfo& info) { return !info.filter; }

// One run of each contender to warm the page cache and check the outputs
// once: the shape baseline's bytes must be the program's. The filter case
// first has the program write the rebuilt job that cat sends.
bool WarmUp(const CaseSetup& setup, const std::vector<Contender>& contenders) {
  const CasePaths& paths = setup.paths;
  ChildRun run;
  bool ok = true;
  if (setup.info.filter) ok = RunProgramOnce(setup, paths.rebuilt, true, &run);
  for (Contender who : contenders) ok = RunOnce(setup, who, true, &run) && ok;
  if (RunsShape(setup.info) && !setup.info.fails && ok &&
      !SameBytes(paths.program_out, paths.shape_out)) {
    std::fprintf(stderr, "  the shape baseline's bytes differ from the program's\n");
    ok = false;
  }
  unlink(paths.program_out.c_str());
  unlink(paths.shape_out.c_str());
  return ok;
}

bool RunCase(const std::string& bin_dir, const std::string& work_dir, int number, int runs,
             CaseResult* result) {
  CaseSetup setup;
  setup.bin_dir = bin_dir;
  CasePaths& paths = setup.paths;
  paths.spool = work_dir + "/job" + std::to_string(number) + ".spl";
  paths.shape = paths.spool + ".shape";
  paths.name_file = work_dir + "/job.nam";
  paths.program_out = work_dir + "/out.prn";
  paths.copy_out = work_dir + "/baseline.out";
  paths.shape_out = work_dir + "/shape.out";
  paths.rebuilt = work_dir + "/rebuilt.prn";
  paths.pipe_copy = work_dir + "/pipe.out";
  paths.err = work_dir + "/messages.txt";
  result->number = number;
  result->checks_passed = false;

  std::fprintf(stderr, "case %d: writing the spool file\n", number);
  bool ok = MakeSpoolFile(bin_dir, number, paths.spool, &setup.info);
  const CaseInfo& info = setup.info;
  result->info = info;
  if (!ok) std::fprintf(stderr, "  bench_spool failed\n");
  if (ok) {
    std::fprintf(stderr, "case %d: %s (%s), %d runs each\n", number, info.name.c_str(),
                 info.what.c_str(), runs);
  }

  std::vector<Contender> contenders = {kProgram, kCopy};
  if (RunsShape(info)) contenders.push_back(kShape);
  ok = ok && WarmUp(setup, contenders);

  Samples samples[kContenders];
  // BENCH_VERBOSE=1 shows every run, for a look at the spread.
  const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
  const char* const kNames[kContenders] = {"program ", "copy    ", "shape   "};
  const size_t count = contenders.size();
  for (int i = 0; i < runs && ok; i++) {
    // Each round starts with the next contender, so that none always
    // follows the same one.
    for (size_t turn = 0; turn < count && ok; turn++) {
      Contender who = contenders[(static_cast<size_t>(i) + turn) % count];
      ChildRun run;
      ok = RunOnce(setup, who, false, &run);
      AddSample(run, &samples[who]);
      if (verbose) std::fprintf(stderr, "    %s %.4f s\n", kNames[who], run.seconds);
    }
  }
  unlink(paths.spool.c_str());
  unlink(paths.shape.c_str());
  unlink(paths.rebuilt.c_str());
  unlink(paths.err.c_str());
  result->checks_passed = ok;
  for (int who = 0; who < kContenders; who++) result->figures[who] = MedianFigures(samples[who]);
  if (ok) {
    const Figures* figures = result->figures;
    std::fprintf(stderr,
                 "  program %.3f s, copy %.3f s, ratio %.2f; CPU %.3f s against %.3f s, "
                 "ratio %.2f; peak RSS %.1f MiB\n",
                 figures[kProgram].seconds, figures[kCopy].seconds,
                 figures[kProgram].seconds / figures[kCopy].seconds, figures[kProgram].cpu_seconds,
                 figures[kCopy].cpu_seconds,
                 figures[kProgram].cpu_seconds / figures[kCopy].cpu_seconds,
                 figures[kProgram].rss_kib / 1024);
    if (RunsShape(info)) {
      std::fprintf(stderr, "  shape %.3f s, ratio %.2f; CPU %.3f s, ratio %.2f\n",
                   figures[kShape].seconds, figures[kProgram].seconds / figures[kShape].seconds,
                   figures[kShape].cpu_seconds,
                   figures[kProgram].cpu_seconds / figures[kShape].cpu_seconds);
    }
  }
  return ok;
}

// Prints the table; returns true when every case met its targets.
bool PrintTable(const std::vector<CaseResult>& results) {
  bool all_met = true;
  std::printf(
      "| case | bytes in | bytes out | program s | copy s | copy ratio (target) | CPU ratio | "
      "shape "
      "s | shape ratio (target) | shape CPU ratio | peak RSS MiB (limit) | copy RSS MiB | "
      "result |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n");
  for (const CaseResult& result : results) {
    const CaseInfo& info = result.info;
    const Figures& program = result.figures[kProgram];
    const Figures& copy = result.figures[kCopy];
    const Figures& shape = result.figures[kShape];
    double ratio = program.seconds / copy.seconds;
    double shape_ratio = program.seconds / shape.seconds;
    bool judged_by_shape = info.shape_target > 0;
    // The prefix is held whole by design, so it counts on top of the limit.
    double memory_limit_kib = kMemoryLimitKiB + static_cast<double>(info.prefix) / 1024;
    bool time_met = judged_by_shape ? shape_ratio <= info.shape_target : ratio <= info.time_target;
    bool memory_met = program.rss_kib < memory_limit_kib;
    const char* verdict = !result.checks_passed      ? "WRONG OUTPUT"
                          : time_met && memory_met   ? "ok"
                          : !time_met && !memory_met ? "MISSED time, memory"
                          : !time_met                ? "MISSED time"
                                                     : "MISSED memory";
    all_met = all_met && result.checks_passed && time_met && memory_met;
    char shape_cells[96] = "— | — | —";
    char shape_target[16] = "";
    if (judged_by_shape)
      std::snprintf(shape_target, sizeof(shape_target), " (%.2f)", info.shape_target);
    if (RunsShape(info)) {
      std::snprintf(shape_cells, sizeof(shape_cells), "%.3f | %.2f%s | %.2f", shape.seconds,
                    shape_ratio, shape_target, program.cpu_seconds / shape.cpu_seconds);
    }
    std::printf(
        "| %d %s | %llu | %llu | %.3f | %.3f | %.2f (%.2f) | %.2f | %s | %.1f (%.0f) | %.1f | %s "
        "|\n",
        result.number, info.name.c_str(), info.bytes_in, info.fails ? 0ULL : info.bytes_out,
        program.seconds, copy.seconds, ratio, info.time_target,
        program.cpu_seconds / copy.cpu_seconds, shape_cells, program.rss_kib / 1024,
        memory_limit_kib / 1024, copy.rss_kib / 1024, verdict);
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
    for (int number = 1; number <= kLastCase; number++) {
      if (number != kInspectorCase) cases.push_back(number);
    }
  }

  std::vector<CaseResult> results;
  for (int number : cases) {
    if (number == kInspectorCase) {
      std::fprintf(stderr, "case %d is timed by bench/inspect.sh\n", number);
      return 2;
    }
    if (number < 1 || number > kLastCase) {
      std::fprintf(stderr, "no case %d\n", number);
      return 2;
    }
    CaseResult result;
    RunCase(bin_dir, work_dir, number, runs, &result);
    results.push_back(result);
  }
  return PrintTable(results) ? 0 : 1;
}
