// SPDX-License-Identifier: Apache-2.0
// The file printer's document file when it is a FIFO: never waited for
// while nobody reads it, and written whole when somebody does; and the
// temporary files of a regular one: locked while written, and removed when a
// killed run left them behind.
#include "platform/posix/file_printer.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/posix/output_file.h"
#include "spooler.h"
#include "testing/test_support.h"

namespace {

struct FifoPrinter : testing::Test {
  void SetUp() override { ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0); }

  TempDir dir;
  std::string fifo = dir.File("out.fifo");
};

TEST_F(FifoPrinter, FifoWithoutReaderIsRefusedWithoutWaiting) {
  std::string temp_path;
  std::string target;
  EXPECT_EQ(CreateOutputFile(fifo.c_str(), &temp_path, &target), -1);
  EXPECT_EQ(temp_path, "");

  // Named as the printer's file and as a document's output file alike.
  SpoolerPrinter* printer = nullptr;
  ASSERT_EQ(SpoolerOpenPrinter(("file:" + fifo).c_str(), &printer), 1);
  SpoolerDocInfo own_file = {"doc", "", "RAW", nullptr};
  EXPECT_EQ(SpoolerStartDocument(printer, 1, &own_file), 0);
  SpoolerDocInfo output_file = {"doc", fifo.c_str(), "RAW", nullptr};
  EXPECT_EQ(SpoolerStartDocument(printer, 1, &output_file), 0);
  SpoolerClosePrinter(printer);
}

TEST_F(FifoPrinter, FifoWithReaderTakesTheWholeDocument) {
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  SpoolerPrinter* printer = nullptr;
  ASSERT_EQ(SpoolerOpenPrinter(("file:" + fifo).c_str(), &printer), 1);
  SpoolerDocInfo info = {"doc", "", "RAW", nullptr};
  ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);

  // More than the pipe holds: the write waits for the reader, it does not
  // fail half-way.
  std::vector<uint8_t> document(1 << 20);
  for (size_t i = 0; i < document.size(); i++) document[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> received;
  std::thread drain([&] {
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    uint8_t chunk[4096];
    ssize_t got = 0;
    while ((got = read(reader, chunk, sizeof(chunk))) > 0)
      received.insert(received.end(), chunk, chunk + got);
  });
  uint32_t written = 0;
  EXPECT_EQ(
      SpoolerWrite(printer, document.data(), static_cast<uint32_t>(document.size()), &written), 1);
  EXPECT_EQ(written, document.size());
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  SpoolerClosePrinter(printer);
  drain.join();
  close(reader);
  EXPECT_EQ(received, document);
}

// Starts a process that creates the file PATH, holds its lock as a writing
// run does, and waits to be killed. Returns its process number, or -1.
pid_t StartLockHolder(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, "partial", 7) != 7) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  bool started = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!started && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return started ? child : -1;
}

void Kill(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// The next run that writes out.prn removes the temporary file of a run that
// was killed, whose lock is free, and nothing else: not the file of a live
// run that holds its lock, and no file of another naming or another output.
TEST(TemporaryOutputFile, LeftoverOfAKilledRunIsRemovedAndNothingElse) {
  TempDir dir;
  std::string out = dir.File("out.prn");
  ASSERT_TRUE(WriteBytesToFile(out, Bytes{'o', 'l', 'd'}));
  std::string killed = dir.File(".out.prn.4242-000001");
  std::string live = dir.File(".out.prn.4243-000002");
  pid_t killed_run = StartLockHolder(killed);
  ASSERT_GT(killed_run, 0);
  Kill(killed_run);
  pid_t live_run = StartLockHolder(live);
  ASSERT_GT(live_run, 0);
  const std::string others[] = {
      dir.File(".out.prn.4244-12345"),     // not six digits
      dir.File(".out.prn.x-000003"),       // no process number
      dir.File("out.prn.4245-000004"),     // not hidden
      dir.File(".other.prn.4246-000005"),  // another output's
      dir.File(".out.prn"),
  };
  for (const std::string& other : others) ASSERT_TRUE(WriteBytesToFile(other, Bytes{1}));
  std::string folder_of_that_naming = dir.File(".out.prn.4247-000006");
  ASSERT_EQ(mkdir(folder_of_that_naming.c_str(), 0755), 0);

  std::string temp_path;
  std::string target;
  int fd = CreateOutputFile(out.c_str(), &temp_path, &target);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Exists(killed));
  EXPECT_TRUE(Exists(live));
  for (const std::string& other : others) EXPECT_TRUE(Exists(other)) << other;
  EXPECT_TRUE(Exists(folder_of_that_naming));

  // While it is written, the new temporary file's lock is held.
  int look = open(temp_path.c_str(), O_RDONLY);
  ASSERT_GE(look, 0);
  EXPECT_NE(flock(look, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(look);

  EXPECT_EQ(CommitOutputFile(fd, temp_path, target), 1);
  EXPECT_FALSE(Exists(temp_path));
  EXPECT_TRUE(Exists(live));
  Kill(live_run);
}

}  // namespace
