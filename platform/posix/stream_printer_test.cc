// SPDX-License-Identifier: Apache-2.0
// The stream printer: documents go to a descriptor that its opener holds,
// through a pipe as a filter's standard output does.
#include "platform/posix/stream_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "testing/kernel_copy_faults.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

// Reads FD to its end in a thread of its own, so that writes larger than a
// pipe holds can complete.
struct PipeReader {
  explicit PipeReader(int fd)
      : thread([this, fd] {
          uint8_t block[65536];
          for (ssize_t got; (got = read(fd, block, sizeof(block))) > 0;) {
            bytes.insert(bytes.end(), block, block + got);
          }
        }) {}
  Bytes bytes;
  std::thread thread;
};

Bytes Pattern(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(i * 31 + i / 509);
  return bytes;
}

// A file already unlinked that holds BYTES: its descriptor, or -1.
int AnonymousFile(const Bytes& bytes) {
  char path[] = "/tmp/zedron-stream-XXXXXX";
  int file = mkstemp(path);
  if (file < 0) return -1;
  unlink(path);
  if (write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(file);
    return -1;
  }
  return file;
}

// Page data goes into the pipe by the kernel's copy, as it is written; an
// output that the kernel cannot copy to is refused once, then written
// through a buffer.
TEST(StreamPrinterTest, DocumentReachesThePipeWholeAndTheDescriptorStaysOpen) {
  for (bool unsupported : {false, true}) {
    SCOPED_TRACE(unsupported ? "the kernel cannot copy" : "the kernel copies");
    ResetProcessState();
    g_kernel_copy_faults.unsupported = unsupported;
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    PipeReader reader(pipe_ends[0]);

    // Page data from a file: more than the pipe holds, from an offset.
    Bytes file_bytes = Pattern(600 * 1024);
    int file = AnonymousFile(file_bytes);
    ASSERT_GE(file, 0);

    SpoolerPrinter* printer = nullptr;
    ASSERT_EQ(OpenStreamPrinter(pipe_ends[1], &printer), 1);
    SpoolerDocInfo info = {"title", nullptr, "RAW", nullptr};
    ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    Bytes head = Pattern(37);
    uint32_t written = 0;
    EXPECT_EQ(SpoolerWrite(printer, head.data(), static_cast<uint32_t>(head.size()), &written), 1);
    EXPECT_EQ(written, head.size());
    EXPECT_EQ(SpoolerCanWriteFromFile(printer), 1);
    int failure = 0;
    EXPECT_EQ(SpoolerWriteFromFile(printer, file, 100, 590 * 1024, &failure), 1);
    EXPECT_EQ(SpoolerEndDocument(printer), 1);
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);

    // The printer left the descriptor open: it still takes bytes.
    uint8_t last = 0x5A;
    EXPECT_EQ(write(pipe_ends[1], &last, 1), 1);
    close(pipe_ends[1]);
    reader.thread.join();
    close(pipe_ends[0]);
    close(file);

    const size_t from_file = 590 * 1024;
    ASSERT_EQ(reader.bytes.size(), head.size() + from_file + 1);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), reader.bytes.begin()));
    EXPECT_TRUE(std::equal(file_bytes.begin() + 100, file_bytes.begin() + 100 + from_file,
                           reader.bytes.begin() + head.size()));
    EXPECT_EQ(reader.bytes.back(), last);
    if (unsupported) {
      EXPECT_EQ(g_kernel_copy_faults.copy_calls, 1);
    } else {
      EXPECT_GE(g_kernel_copy_faults.copy_calls, 1);
    }
    ResetProcessState();
  }
}

TEST(StreamPrinterTest, ClosedDescriptorDoesNotOpen) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  close(fds[1]);
  SpoolerPrinter* printer = reinterpret_cast<SpoolerPrinter*>(1);
  EXPECT_EQ(OpenStreamPrinter(fds[1], &printer), 0);
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(OpenStreamPrinter(-1, &printer), 0);
}

}  // namespace
