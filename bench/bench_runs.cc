// SPDX-License-Identifier: Apache-2.0
#include "bench/bench_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/write_all.h"

namespace {

constexpr size_t kBlockSize = 512 * 1024;
uint8_t g_block[kBlockSize];

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// In a forked child: runs ARGS with standard input from /dev/null, standard
// output into OUT (ERR_PATH when OUT is -1) and standard error into
// ERR_PATH, in the C locale. Never returns.
[[noreturn]] void ExecChild(const std::vector<std::string>& args, int out,
                            const std::string& err_path) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int in = open("/dev/null", O_RDONLY);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || err < 0) _exit(127);
  dup2(in, 0);
  dup2(out >= 0 ? out : err, 1);
  dup2(err, 2);
  setenv("LC_ALL", "C", 1);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits for the child PID and fills in how it ended and what it used.
// Returns whether it could.
bool WaitForChild(pid_t pid, ChildRun* run) {
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  run->exited = WIFEXITED(status);
  run->exit_status = run->exited ? WEXITSTATUS(status) : -1;
  run->max_rss_kib = usage.ru_maxrss;
  run->cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return true;
}

// Reads FD into the block until FD ends. Returns the bytes read, or -1 when
// a read fails.
long long ReadBlock(int fd) {
  for (;;) {
    ssize_t got = read(fd, g_block, kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// The reader of a pipe, in a forked child: drains FD in blocks, counting
// the bytes, writes them to SAVE when it is not -1, and sends the count (-1
// when a read or a write failed) down RESULT. Never returns.
[[noreturn]] void ReadPipe(int fd, int save, int result) {
  long long count = 0;
  for (;;) {
    long long got = ReadBlock(fd);
    if (got == 0) break;
    if (got < 0 || (save >= 0 && !WriteAll(save, g_block, static_cast<size_t>(got)))) {
      count = -1;
      break;
    }
    count += got;
  }
  bool sent = write(result, &count, sizeof(count)) == sizeof(count);
  _exit(sent && count >= 0 ? 0 : 1);
}

}  // namespace

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

std::string ReadBytesAt(const std::string& path, unsigned long long offset, size_t count) {
  std::string bytes(count, '\0');
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  ssize_t got = pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

bool SameBytes(const std::string& a, const std::string& b) {
  long long size = FileSize(a);
  if (size < 0 || size != FileSize(b)) return false;
  constexpr size_t kPiece = 1024 * 1024;
  for (long long at = 0; at < size; at += static_cast<long long>(kPiece)) {
    std::string piece = ReadBytesAt(a, static_cast<unsigned long long>(at), kPiece);
    if (piece.empty() || ReadBytesAt(b, static_cast<unsigned long long>(at), kPiece) != piece) {
      return false;
    }
  }
  return true;
}

ChildRun RunChild(const std::vector<std::string>& args, const std::string& err_path) {
  ChildRun run;
  double start = Now();
  pid_t pid = fork();
  if (pid == 0) ExecChild(args, -1, err_path);
  if (pid < 0 || !WaitForChild(pid, &run)) return run;
  run.seconds = Now() - start;
  return run;
}

ChildRun RunIntoPipe(const std::vector<std::string>& args, const std::string& err_path,
                     const std::string& save_path, long long* counted) {
  ChildRun run;
  *counted = -1;
  int data[2];
  int result[2];
  if (pipe2(data, O_CLOEXEC) != 0) return run;
  if (pipe2(result, O_CLOEXEC) != 0) {
    close(data[0]);
    close(data[1]);
    return run;
  }
  int save = save_path.empty()
                 ? -1
                 : open(save_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  // The reader is waiting before the clock starts.
  pid_t reader = fork();
  if (reader == 0) {
    close(data[1]);
    close(result[0]);
    ReadPipe(data[0], save, result[1]);
  }
  close(data[0]);
  close(result[1]);
  if (save >= 0) close(save);
  double start = Now();
  pid_t writer = reader < 0 ? -1 : fork();
  if (writer == 0) ExecChild(args, data[1], err_path);
  // The reader sees the end of the pipe once the writer has ended.
  close(data[1]);
  bool measured = writer > 0 && WaitForChild(writer, &run);
  int reader_status = 1;
  bool reader_done = reader > 0 && waitpid(reader, &reader_status, 0) == reader;
  if (measured) run.seconds = Now() - start;
  long long count = -1;
  if (reader_done && read(result[0], &count, sizeof(count)) == sizeof(count) &&
      WIFEXITED(reader_status) && WEXITSTATUS(reader_status) == 0) {
    *counted = count;
  }
  close(result[0]);
  return run;
}
