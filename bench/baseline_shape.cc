// SPDX-License-Identifier: Apache-2.0
// The cost of a job's own shape: reads INPUT and writes OUTPUT, created or
// truncated, exactly as the shape file SHAPE says, step by step in its
// order, with nothing else around it. bench_spool writes the shape of each
// case beside its spool file; one step per line:
//
//   r OFFSET LENGTH   read LENGTH bytes of INPUT from OFFSET, in 512 KiB
//                     blocks into one buffer (a read pass of the program's)
//   w HEX             one write of these bytes (a record the program builds)
//   c OFFSET LENGTH   copy LENGTH bytes of INPUT from OFFSET to OUTPUT (one
//                     write of the program's, straight from the spool
//                     file), the cheaper way for its size on an ext4 file:
//                     with copy_file_range, as often as it takes, below
//                     128 KiB, and through the buffer from 128 KiB on
//
//   baseline_shape INPUT SHAPE OUTPUT
//
// The shape file is read and decoded whole before the first step. Where the
// kernel cannot copy between the two files, the copies go through the
// buffer in 512 KiB blocks. Exits 0 on success, 1 when the shape file is
// malformed or a read, copy or write fails.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/write_all.h"

namespace {

constexpr size_t kBlockSize = 512 * 1024;
constexpr uint64_t kBufferedCopyMin = 128 * 1024;
uint8_t g_block[kBlockSize];

// One step of the shape.
struct ShapeStep {
  char kind = 0;  // 'r', 'w' or 'c'
  uint64_t offset = 0;
  uint64_t length = 0;  // for w: where its bytes start in the written bytes, and how many
};

// Reads the whole of PATH into *TEXT. Returns 1, or 0 when it cannot.
int ReadWholeFile(const char* path, std::string* text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (;;) {
    ssize_t got = read(fd, g_block, kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      return got == 0;
    }
    text->append(reinterpret_cast<const char*>(g_block), static_cast<size_t>(got));
  }
}

// The value of a hexadecimal digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes one line of the shape into *STEP, appending a write's bytes to
// *WRITTEN. Returns 1, or 0 when the line is not a step.
int DecodeStep(const std::string& line, std::string* written, ShapeStep* step) {
  if (line.size() < 3 || line[1] != ' ') return 0;
  step->kind = line[0];
  if (step->kind == 'w') {
    std::string hex = line.substr(2);
    if (hex.empty() || hex.size() % 2 != 0) return 0;
    step->offset = written->size();
    step->length = hex.size() / 2;
    for (size_t i = 0; i < hex.size(); i += 2) {
      int high = HexDigit(hex[i]);
      int low = HexDigit(hex[i + 1]);
      if (high < 0 || low < 0) return 0;
      written->push_back(static_cast<char>(high * 16 + low));
    }
    return 1;
  }
  if (step->kind != 'r' && step->kind != 'c') return 0;
  unsigned long long offset = 0;
  unsigned long long length = 0;
  char end = 0;
  if (std::sscanf(line.c_str() + 2, "%llu %llu%c", &offset, &length, &end) != 2) return 0;
  step->offset = offset;
  step->length = length;
  return 1;
}

// Decodes the shape file's TEXT into *STEPS and *WRITTEN. Returns 1, or 0
// with a message naming the first line that is not a step.
int DecodeShape(const std::string& text, std::vector<ShapeStep>* steps, std::string* written) {
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    number++;
    ShapeStep step;
    if (!DecodeStep(text.substr(at, end - at), written, &step)) {
      std::fprintf(stderr, "baseline_shape: line %d of the shape is not a step\n", number);
      return 0;
    }
    steps->push_back(step);
    at = end + 1;
  }
  return 1;
}

// Reads LENGTH bytes of IN from OFFSET in blocks, each written to OUT when
// OUT is not -1. Returns 1, or 0 when the file ends early or a read or a
// write fails.
int ReadRange(int in, uint64_t offset, uint64_t length, int out) {
  while (length > 0) {
    size_t take = length < kBlockSize ? static_cast<size_t>(length) : kBlockSize;
    ssize_t got = pread(in, g_block, take, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    if (out >= 0 && !WriteAll(out, g_block, static_cast<size_t>(got))) return 0;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return 1;
}

// Copies LENGTH bytes of IN from OFFSET to OUT in the kernel when they are
// fewer than kBufferedCopyMin, else through the buffer, as also once the
// kernel has refused to copy between the two. Returns 1, or 0 when the copy
// fails.
int CopyRange(int in, uint64_t offset, uint64_t length, int out) {
  static bool kernel_copies = true;
  if (length >= kBufferedCopyMin) return ReadRange(in, offset, length, out);
  loff_t from = static_cast<loff_t>(offset);
  uint64_t left = length;
  while (left > 0 && kernel_copies) {
    ssize_t done = copy_file_range(in, &from, out, nullptr, left, 0);
    if (done > 0) {
      left -= static_cast<uint64_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    bool refused = done < 0 && left == length &&
                   (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP);
    if (!refused) return 0;
    kernel_copies = false;
  }
  return left == 0 || ReadRange(in, static_cast<uint64_t>(from), left, out);
}

}  // namespace

int main(int argc, char** argv) {
  // An OUTPUT that looks like an option is refused rather than written.
  if (argc != 4 || argv[3][0] == '-' || argv[3][0] == '\0') {
    std::fprintf(stderr, "usage: baseline_shape INPUT SHAPE OUTPUT\n");
    return 2;
  }
  std::string text;
  std::vector<ShapeStep> steps;
  std::string written;
  if (!ReadWholeFile(argv[2], &text)) {
    std::perror("baseline_shape: shape");
    return 1;
  }
  if (!DecodeShape(text, &steps, &written)) return 1;
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::perror("baseline_shape: open");
    return 1;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(written.data());
  for (size_t number = 0; number < steps.size(); number++) {
    const ShapeStep& step = steps[number];
    errno = 0;
    int done = step.kind == 'r'   ? ReadRange(in, step.offset, step.length, -1)
               : step.kind == 'w' ? WriteAll(out, bytes + step.offset, step.length)
                                  : CopyRange(in, step.offset, step.length, out);
    if (!done) {
      std::fprintf(stderr, "baseline_shape: step %zu failed: %s\n", number + 1,
                   errno != 0 ? std::strerror(errno) : "INPUT ends early");
      return 1;
    }
  }
  if (close(out) != 0) return 1;
  close(in);
  return 0;
}
