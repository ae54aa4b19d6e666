// SPDX-License-Identifier: Apache-2.0
// What bench_runner needs to run and measure its children, and the few file
// helpers around them. A child runs with standard input from /dev/null, in
// the C locale; its time is the wall time from its start until it (and, for
// a pipe, its reader) has ended, its memory the peak resident size that
// wait4 reports for it.
#pragma once

#include <string>
#include <vector>

// One finished child.
struct ChildRun {
  bool exited = false;
  int exit_status = -1;
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  long max_rss_kib = 0;
};

// The median of VALUES, 0 for none.
double Median(std::vector<double> values);

// Size of PATH, or -1 when it does not exist.
long long FileSize(const std::string& path);

// The whole of PATH, empty when it cannot be read.
std::string ReadText(const std::string& path);

// Writes TEXT to PATH, created or truncated. Returns whether it could.
bool WriteText(const std::string& path, const std::string& text);

// COUNT bytes of PATH from OFFSET on (fewer when it is shorter).
std::string ReadBytesAt(const std::string& path, unsigned long long offset, size_t count);

// Whether the files A and B exist and hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b);

// Runs ARGS[0] (looked up in PATH when it has no slash) with ARGS, standard
// output and error into ERR_PATH; waits for it and measures it.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& err_path);

// Runs ARGS[0] like RunChild, but with standard output into a pipe that a
// forked reader drains in 512 KiB blocks: it counts the bytes and, when
// SAVE_PATH is not empty, writes them to SAVE_PATH too. The time runs from
// the writer's start until both have ended; the memory is the writer's.
// *COUNTED gets the reader's count, or -1 when the reader failed.
ChildRun RunIntoPipe(const std::vector<std::string>& args, const std::string& err_path,
                     const std::string& save_path, long long* counted);
