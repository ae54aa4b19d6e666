// SPDX-License-Identifier: Apache-2.0
#include "platform/spool_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "spooler.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

// Runs the spool file calls against real files, links, FIFOs, sockets and locks, covering opening,
// size, position, reads, deletion and the injected faults. A fixture gives the tests a temporary
// folder and clears the global fault settings after them. Error codes come back through a pointer,
// so tests preset the variable to this marker to see whether a call wrote to it. A file from
// OpenSpoolFile stays locked until CloseSpoolFile, which decides the order of calls wherever one
// path is opened or deleted again. Tests of messages name a reporter first, capture standard error
// and then clear the reporter.
constexpr uint32_t kUntouchedError = 0xABCD;

class SpoolFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  // The faults are global, so settings left behind would make later tests fail. GoogleTest runs
  // this even when a failed ASSERT has left the test early.
  void TearDown() override { g_spool_file_faults = SpoolFileFaults{}; }

  // Writes BYTES to NAME in the folder and returns its path.
  std::string Make(const std::string& name, const Bytes& bytes) {
    std::string path = dir.File(name);
    EXPECT_TRUE(WriteBytesToFile(path, bytes));
    return path;
  }

  // GoogleTest builds a new fixture for each test, so names such as job.spl can be used again
  // without meeting an older file.
  TempDir dir;
};

// ---------------------------------------------------------------------------
// Opening.

TEST_F(SpoolFileTest, OpensARegularFileAndReadsItFromTheStart) {
  std::string path = Make("job.spl", {'a', 'b', 'c', 'd', 'e'});
  uint32_t error = kUntouchedError;
  SpoolFile* file = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(file, nullptr);
  // A successful open leaves the error variable alone, so callers may look at it only after a null
  // result.
  EXPECT_EQ(error, kUntouchedError);
  EXPECT_EQ(SpoolFileSize(file), 5u);
  uint8_t bytes[8] = {};
  // The count starts at a value that the read cannot give, so a count that was not written would
  // show.
  uint32_t got = 99;
  EXPECT_EQ(ReadSpoolFile(file, bytes, 3, &got), 1);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(bytes, bytes + 3), "abc");
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.File("folder").c_str(), dir.File("link-to-folder").c_str()), 0);
  // The link is judged by what it points to. Opening /dev/null normally succeeds, so its refusal
  // has to come from a look at the kind of file.
  struct {
    const char* name;
    std::string path;
  } const kCases[] = {
      {"a directory", dir.File("folder")},
      {"a symbolic link to a directory", dir.File("link-to-folder")},
      {"a device", "/dev/null"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t error = kUntouchedError;
    EXPECT_EQ(OpenSpoolFile(c.path.c_str(), &error), nullptr);
    EXPECT_EQ(error, kErrorAccessDenied);
  }
}

TEST_F(SpoolFileTest, RefusesAFifoWithoutWaitingForAWriter) {
  std::string path = dir.File("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  uint32_t error = kUntouchedError;
  // The open runs in its own thread, because a blocking open of a FIFO would stop the test itself
  // with no way to report it.
  auto opening =
      std::async(std::launch::async, [&] { return OpenSpoolFile(path.c_str(), &error); });
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // The open waits for a writer: give it one, so that the test ends.
    int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // This waits for the opening thread, so it has to come after the writer's open; before it, a
    // blocked open would never return.
    SpoolFile* file = opening.get();
    if (file != nullptr) CloseSpoolFile(file);
    // A non-blocking open for writing fails when no reader is there, so there may be no descriptor
    // to close.
    if (writer >= 0) close(writer);
    FAIL() << "opening a FIFO blocked";
  }
  // A future gives its result only once. The branch above also takes it, but FAIL returns from the
  // test, so the two calls do not meet.
  EXPECT_EQ(opening.get(), nullptr);
  EXPECT_EQ(error, kErrorAccessDenied);
}

TEST_F(SpoolFileTest, RefusesASocket) {
  std::string path = dir.File("socket");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The address holds a short fixed array. A path shorter than it leaves room for the terminator,
  // which the copy below includes.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Binding creates the socket file; the test needs no listen call, as nothing connects.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  uint32_t error = kUntouchedError;
  EXPECT_EQ(OpenSpoolFile(path.c_str(), &error), nullptr);
  // Systems give different errors for opening a socket by its path, so only the presence of some
  // code is checked.
  EXPECT_NE(error, kUntouchedError);
  close(listener);
}

TEST_F(SpoolFileTest, FollowsASymbolicLinkToARegularFile) {
  std::string path = Make("job.spl", {1, 2, 3});
  ASSERT_EQ(symlink(path.c_str(), dir.File("link").c_str()), 0);
  uint32_t error = kUntouchedError;
  SpoolFile* file = OpenSpoolFile(dir.File("link").c_str(), &error);
  ASSERT_NE(file, nullptr);
  // Three bytes is the size of the target; the link's own size would be the length of the path it
  // holds.
  EXPECT_EQ(SpoolFileSize(file), 3u);
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, MissingFileIsFileNotFound) {
  std::string regular = Make("plain", {1});
  // The system reports a path below a regular file as ENOTDIR rather than ENOENT, yet both have to
  // come out as file not found.
  struct {
    const char* name;
    std::string path;
  } const kCases[] = {
      {"a missing file", dir.File("missing.spl")},
      {"a file in a missing folder", dir.File("no-folder/job.spl")},
      {"a file below a regular file", regular + "/job.spl"},
      {"an empty path", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t error = kUntouchedError;
    EXPECT_EQ(OpenSpoolFile(c.path.c_str(), &error), nullptr);
    EXPECT_EQ(error, kErrorFileNotFound);
  }
}

TEST_F(SpoolFileTest, FileHeldByAnotherOpenIsASharingViolation) {
  std::string path = Make("job.spl", {1, 2, 3});
  uint32_t error = kUntouchedError;
  SpoolFile* first = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(first, nullptr);
  // Both opens are made by one process, so the lock has to belong to the open file, not to the
  // process as with classic fcntl locks.
  EXPECT_EQ(OpenSpoolFile(path.c_str(), &error), nullptr);
  EXPECT_EQ(error, kErrorSharingViolation);

  // Closing releases the file.
  EXPECT_EQ(CloseSpoolFile(first), 1);
  // Reset because the refused open left its code here, and the check below expects a successful
  // open to write nothing.
  error = kUntouchedError;
  SpoolFile* second = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(error, kUntouchedError);
  EXPECT_EQ(CloseSpoolFile(second), 1);
}

TEST_F(SpoolFileTest, FileLockedByAnotherProgramIsASharingViolation) {
  std::string path = Make("job.spl", {1, 2, 3});
  // Even a shared lock held elsewhere refuses the open, so the open has to ask for an exclusive
  // one.
  for (int lock : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(lock == LOCK_EX ? "exclusive lock" : "shared lock");
    int other = open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, lock), 0);
    uint32_t error = kUntouchedError;
    EXPECT_EQ(OpenSpoolFile(path.c_str(), &error), nullptr);
    EXPECT_EQ(error, kErrorSharingViolation);
    // Closing the descriptor drops its lock, so the next round starts with a free file.
    close(other);
  }
}

TEST_F(SpoolFileTest, HeldFileCannotBeLockedByAnotherProgram) {
  std::string path = Make("job.spl", {1, 2, 3});
  uint32_t error = 0;
  SpoolFile* file = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(file, nullptr);
  int other = open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // A refused shared lock shows that the hold is exclusive. LOCK_NB makes flock fail at once;
  // without it the call would wait for a close that comes only later in this test.
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(other);
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, UnlockedOpenReadsAHeldFileAndHoldsNothing) {
  std::string path = Make("job.spl", {1, 2, 3});
  uint32_t error = 0;
  SpoolFile* held = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(held, nullptr);
  SpoolFile* looked_at = OpenSpoolFileUnlocked(path.c_str(), &error);
  ASSERT_NE(looked_at, nullptr);
  uint8_t bytes[3] = {};
  uint32_t got = 0;
  EXPECT_EQ(ReadSpoolFile(looked_at, bytes, 3, &got), 1);
  EXPECT_EQ(Bytes(bytes, bytes + got), Bytes({1, 2, 3}));
  // The locked file is closed first while looked_at stays open. The next locked open can then fail
  // only because of looked_at, which is what the test wants to rule out.
  EXPECT_EQ(CloseSpoolFile(held), 1);

  // While it is open a send can still take the file.
  SpoolFile* sent = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(CloseSpoolFile(sent), 1);
  EXPECT_EQ(CloseSpoolFile(looked_at), 1);

  // What is not a regular file is refused as by the locked open.
  EXPECT_EQ(OpenSpoolFileUnlocked(dir.path.c_str(), &error), nullptr);
  EXPECT_EQ(error, kErrorAccessDenied);
}

// ---------------------------------------------------------------------------
// Size, position and reads.

// Opens a sparse file of SIZE bytes.
SpoolFile* OpenSparse(const TempDir& dir, off_t size) {
  std::string path = dir.File("sparse.spl");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return nullptr;
  // Growing a file with ftruncate writes no data, so on file systems with sparse files even the 4
  // GiB cases take almost no space.
  bool sized = ftruncate(fd, size) == 0;
  // Closed before the result is tested, so a failed resize leaks no descriptor.
  close(fd);
  if (!sized) return nullptr;
  uint32_t error = 0;
  return OpenSpoolFile(path.c_str(), &error);
}

// A file of 2 GiB or more cannot be sent: its size is refused and told as
// too large, with the size, once however often it is taken.
TEST_F(SpoolFileTest, SizeBelowTwoGibibytesOnly) {
  // The limit is the largest signed 32-bit number, 0x7FFFFFFF. Cut to 32 bits, 0x100000000 would
  // read as 0 and 0x100000003 as 3, so the whole size has to be compared before it is narrowed.
  struct {
    const char* name;
    off_t size;
    uint32_t reported;
  } const kCases[] = {
      {"empty", 0, 0},
      {"one byte", 1, 1},
      {"2 GiB less one byte", 0x7FFFFFFF, 0x7FFFFFFF},
      {"2 GiB", 0x80000000LL, kInvalidSize},
      {"4 GiB less one byte", 0xFFFFFFFFLL, kInvalidSize},
      {"4 GiB", 0x100000000LL, kInvalidSize},
      {"4 GiB and 3 bytes, which must not read as 3", 0x100000003LL, kInvalidSize},
  };
  SpoolerSetReporter("zedron", nullptr);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpoolFile* file = OpenSparse(dir, c.size);
    ASSERT_NE(file, nullptr);
    ::testing::internal::CaptureStderr();
    // The size is taken twice within one capture. The comparison below covers the whole captured
    // text, so a second message would fail it.
    EXPECT_EQ(SpoolFileSize(file), c.reported);
    EXPECT_EQ(SpoolFileSize(file), c.reported);
    std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported, c.reported != kInvalidSize
                            ? ""
                            : "zedron: " + dir.File("sparse.spl") + ": too large to send (" +
                                  std::to_string(c.size) +
                                  " bytes; a spool file may hold at most 2147483647)\n");
    // The next case writes the same path again, and its locked open would be refused if this file
    // were still held.
    EXPECT_EQ(CloseSpoolFile(file), 1);
  }
  SpoolerSetReporter(nullptr, nullptr);
}

TEST_F(SpoolFileTest, SeekReachesPositionsBelowTwoGibibytesOnly) {
  SpoolFile* file = OpenSpoolBytes(dir, Bytes(100, 7));
  ASSERT_NE(file, nullptr);
  // Relative cases start at 40, so the limits are met exactly: 40 - 40 gives 0 and is allowed, 40
  // - 41 gives -1 and is refused, and 40 + (2 GiB - 40) gives 2 GiB, one more than the last
  // reachable position.
  struct {
    const char* name;
    int64_t distance;
    SeekOrigin origin;
    uint32_t position;  // kInvalidPosition: refused, the position stays at 40
  } const kCases[] = {
      {"from the start", 10, SeekOrigin::kBegin, 10},
      {"to the end", 100, SeekOrigin::kBegin, 100},
      {"past the end", 1000, SeekOrigin::kBegin, 1000},
      {"the last reachable position", 0x7FFFFFFF, SeekOrigin::kBegin, 0x7FFFFFFF},
      {"2 GiB", 0x80000000LL, SeekOrigin::kBegin, kInvalidPosition},
      {"4 GiB", 0x100000000LL, SeekOrigin::kBegin, kInvalidPosition},
      {"before the start", -1, SeekOrigin::kBegin, kInvalidPosition},
      {"forward from here", 5, SeekOrigin::kCurrent, 45},
      {"back from here", -40, SeekOrigin::kCurrent, 0},
      {"back past the start", -41, SeekOrigin::kCurrent, kInvalidPosition},
      {"from here to 2 GiB", 0x80000000LL - 40, SeekOrigin::kCurrent, kInvalidPosition},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Going back to 40 keeps a case independent of where the one before it ended.
    ASSERT_EQ(SeekSpoolFile(file, 40, SeekOrigin::kBegin), 40u);
    EXPECT_EQ(SeekSpoolFile(file, c.distance, c.origin), c.position);
    uint32_t expected = c.position == kInvalidPosition ? 40 : c.position;
    // A seek by 0 from the current position only tells the position, which shows whether a refused
    // seek moved it.
    EXPECT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kCurrent), expected);
  }
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, ReadsReturnTheCountReadAndZeroAtTheEnd) {
  SpoolFile* file = OpenSpoolBytes(dir, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  ASSERT_NE(file, nullptr);
  uint8_t bytes[16] = {};
  uint32_t got = 99;

  ASSERT_EQ(SeekSpoolFile(file, 7, SeekOrigin::kBegin), 7u);
  // Only 3 of the 10 bytes are left after position 7. A short read counts as success, so callers
  // have to look at the count and not just the result.
  EXPECT_EQ(ReadSpoolFile(file, bytes, 16, &got), 1);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(bytes, bytes + 3), "789");
  EXPECT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kCurrent), 10u);

  // The end of the file is no error: the read returns 1 with a count of 0.
  got = 99;
  EXPECT_EQ(ReadSpoolFile(file, bytes, 16, &got), 1);
  EXPECT_EQ(got, 0u);
  got = 99;
  // A request for no bytes still has to write the count, or the 99 would remain.
  EXPECT_EQ(ReadSpoolFile(file, bytes, 0, &got), 1);
  EXPECT_EQ(got, 0u);

  // Past the end a read succeeds with nothing.
  ASSERT_EQ(SeekSpoolFile(file, 5000, SeekOrigin::kBegin), 5000u);
  got = 99;
  EXPECT_EQ(ReadSpoolFile(file, bytes, 4, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, ReadAtLeavesThePositionAlone) {
  SpoolFile* file = OpenSpoolBytes(dir, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(SeekSpoolFile(file, 2, SeekOrigin::kBegin), 2u);
  uint8_t bytes[16] = {};
  uint32_t got = 99;
  // From offset 6 of 10 bytes, four are left, whatever the position is.
  EXPECT_EQ(ReadSpoolFileAt(file, 6, bytes, 16, &got), 1);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "6789");
  got = 99;
  EXPECT_EQ(ReadSpoolFileAt(file, 10, bytes, 16, &got), 1);
  EXPECT_EQ(got, 0u);
  got = 99;
  // This offset lies past what SeekSpoolFile accepts, but a positioned read takes it and finds
  // nothing there.
  EXPECT_EQ(ReadSpoolFileAt(file, 0xFFFFFFFF, bytes, 16, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kCurrent), 2u);
  // The next plain read goes on from position 2, so the reads at 6 and beyond left no trace.
  EXPECT_EQ(ReadSpoolFile(file, bytes, 2, &got), 1);
  EXPECT_EQ(std::string(bytes, bytes + 2), "23");
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, LargeReadArrivesWhole) {
  Bytes content = SpoolBuilder().Data('h', 3 * 1024 * 1024).bytes;
  SpoolFile* file = OpenSpoolBytes(dir, content);
  ASSERT_NE(file, nullptr);
  // Ten bytes more than the content, so the read has to stop at the end of the file and tell the
  // true count.
  Bytes read(content.size() + 10);
  uint32_t got = 0;
  // The system's read may return fewer bytes than asked for, but one call here has to deliver them
  // all.
  EXPECT_EQ(ReadSpoolFile(file, read.data(), static_cast<uint32_t>(read.size()), &got), 1);
  ASSERT_EQ(got, content.size());
  // Drops the ten spare bytes, which would make the comparison fail.
  read.resize(got);
  EXPECT_EQ(read, content);
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

// ---------------------------------------------------------------------------
// The fault injection that the tests of the sender rely on.

TEST_F(SpoolFileTest, InjectedFaultsHitTheNumberedCallOnly) {
  SpoolFile* file = OpenSpoolBytes(dir, {'0', '1', '2', '3', '4', '5'});
  ASSERT_NE(file, nullptr);
  uint8_t bytes[4];
  uint32_t got = 0;

  // Disarmed, nothing fails and nothing is counted.
  g_spool_file_faults.fail_read = 0;
  g_spool_file_faults.fail_seek = 0;
  g_spool_file_faults.fail_size = true;
  EXPECT_EQ(ReadSpoolFile(file, bytes, 1, &got), 1);
  EXPECT_NE(SeekSpoolFile(file, 0, SeekOrigin::kBegin), kInvalidPosition);
  EXPECT_EQ(SpoolFileSize(file), 6u);
  // Calls made before arming do not count, so the numbers that a test chooses start at the moment
  // it arms the faults.
  EXPECT_EQ(g_spool_file_faults.reads, 0);
  EXPECT_EQ(g_spool_file_faults.seeks, 0);

  // Armed: reads and positioned reads count together; seeks on their own.
  g_spool_file_faults = SpoolFileFaults{};
  g_spool_file_faults.armed = true;
  // Calls are numbered from 0, so 2 means the third read. Below, calls 0 and 1 succeed, call 2
  // fails and call 3 succeeds again, which leaves the counter at 4.
  g_spool_file_faults.fail_read = 2;
  // The second seek fails: the seek to 3 is number 0, the seek to 4 is number 1, and the query of
  // the position is number 2.
  g_spool_file_faults.fail_seek = 1;
  EXPECT_EQ(ReadSpoolFile(file, bytes, 1, &got), 1);
  EXPECT_EQ(ReadSpoolFileAt(file, 0, bytes, 1, &got), 1);
  got = 99;
  EXPECT_EQ(ReadSpoolFileAt(file, 0, bytes, 1, &got), 0);
  // A failed read sets the count to 0, so it does not leave an old value that could pass for data.
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(ReadSpoolFile(file, bytes, 1, &got), 1);
  EXPECT_EQ(g_spool_file_faults.reads, 4);
  EXPECT_EQ(SeekSpoolFile(file, 3, SeekOrigin::kBegin), 3u);
  EXPECT_EQ(SeekSpoolFile(file, 4, SeekOrigin::kBegin), kInvalidPosition);
  // The refused seek to 4 left the position at 3.
  EXPECT_EQ(SeekSpoolFile(file, 0, SeekOrigin::kCurrent), 3u);
  EXPECT_EQ(g_spool_file_faults.seeks, 3);
  EXPECT_EQ(SpoolFileSize(file), 6u);
  // A plain flag, not a call number: the size fails as soon as it is set while the faults are
  // armed.
  g_spool_file_faults.fail_size = true;
  EXPECT_EQ(SpoolFileSize(file), kInvalidSize);

  // A failed close still releases the file.
  g_spool_file_faults.fail_close = true;
  EXPECT_EQ(CloseSpoolFile(file), 0);
  g_spool_file_faults = SpoolFileFaults{};
  uint32_t error = kUntouchedError;
  // Had the failed close kept the lock, this open would be refused as a sharing violation.
  file = OpenSpoolFile(dir.File("job.spl").c_str(), &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

TEST_F(SpoolFileTest, InjectedOpenAndDeleteFailuresGiveTheChosenCode) {
  std::string path = Make("job.spl", {1});
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_open = true;
  // Nothing holds the file, so this code can come only from the injected fault.
  g_spool_file_faults.open_error = kErrorSharingViolation;
  uint32_t error = kUntouchedError;
  EXPECT_EQ(OpenSpoolFile(path.c_str(), &error), nullptr);
  EXPECT_EQ(error, kErrorSharingViolation);

  g_spool_file_faults.fail_delete = true;
  g_spool_file_faults.delete_error = kErrorReadFault;
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &error), 0);
  EXPECT_EQ(error, kErrorReadFault);
  // The injected failure takes the place of the deletion, so the file remains.
  EXPECT_EQ(access(path.c_str(), F_OK), 0);  // still there
}

// ---------------------------------------------------------------------------
// Deletion.

TEST_F(SpoolFileTest, DeletesAFileAndReportsWhyItCannot) {
  std::string path = Make("job.spl", {1});
  std::string regular = Make("plain", {1});
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.File("folder").c_str(), dir.File("link-to-folder").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  uint32_t error = kUntouchedError;
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &error), 1);
  EXPECT_EQ(error, kUntouchedError);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // Each refusal is also told on standard error, with the path; a file that
  // is already gone is not.
  struct {
    const char* name;
    std::string path;
    // An errno without a code of its own comes back as 0x10000 plus its number. The 300-character
    // name is over the usual limit of 255, so it gives ENAMETOOLONG.
    uint32_t error;
    // Empty means that nothing is printed. A path below a regular file shares the code of a
    // missing file but is still reported, as it was not simply deleted before.
    std::string reason;
  } const kCases[] = {
      {"a file already deleted", path, kErrorFileNotFound, ""},
      {"a file in a missing folder", dir.File("no-folder/job.spl"), kErrorFileNotFound, ""},
      {"a file below a regular file", regular + "/job.spl", kErrorFileNotFound, "Not a directory"},
      {"a directory", dir.File("folder"), kErrorAccessDenied, "Is a directory"},
      {"a symbolic link to a directory", dir.File("link-to-folder"), kErrorAccessDenied,
       "Is a directory"},
      {"a FIFO", dir.File("fifo"), kErrorAccessDenied, "not a regular file"},
      {"a device", "/dev/null", kErrorAccessDenied, "not a regular file"},
      {"a name too long is an unmapped error", dir.File(std::string(300, 'n')),
       0x10000u + ENAMETOOLONG, "File name too long"},
  };
  SpoolerSetReporter("zedron", nullptr);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    error = kUntouchedError;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DeleteFileByPath(c.path.c_str(), &error), 0);
    std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(reported, c.reason.empty() ? "" : "zedron: " + c.path + ": " + c.reason + "\n");
  }
  SpoolerSetReporter(nullptr, nullptr);
  // A refusal must leave things in place. access follows links, so the check of the link needs
  // both the link and its folder to be there.
  EXPECT_EQ(access(dir.File("folder").c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.File("link-to-folder").c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.File("fifo").c_str(), F_OK), 0);
  EXPECT_EQ(access("/dev/null", F_OK), 0);
}

TEST_F(SpoolFileTest, HeldFileIsNotDeleted) {
  std::string path = Make("job.spl", {1});
  uint32_t error = kUntouchedError;
  SpoolFile* file = OpenSpoolFile(path.c_str(), &error);
  ASSERT_NE(file, nullptr);
  SpoolerSetReporter("zedron", nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &error), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zedron: " + path + ": in use by another process\n");
  SpoolerSetReporter(nullptr, nullptr);
  EXPECT_EQ(error, kErrorSharingViolation);
  // Closed here so that the next refusal can come only from the lock taken below.
  EXPECT_EQ(CloseSpoolFile(file), 1);

  int other = open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // A shared lock is enough to refuse the deletion, just as it refuses an open.
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  error = kUntouchedError;
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &error), 0);
  EXPECT_EQ(error, kErrorSharingViolation);
  // Releases the lock, after which the same call deletes the file.
  close(other);

  error = kUntouchedError;
  EXPECT_EQ(DeleteFileByPath(path.c_str(), &error), 1);
  EXPECT_EQ(error, kUntouchedError);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// Deletes PATH as an unprivileged user in a child process and returns the
// error code that the deletion gave (0 when it succeeded), or -1.
int DeleteAsAnotherUser(const std::string& path) {
  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights.
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The group is changed first, because after setuid the process may no longer change it. When
    // the tests do not run as root, the child stays the same user. _exit ends the child without
    // the parent's clean-up, which could remove the folder under test.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
    uint32_t error = 0;
    int deleted = DeleteFileByPath(path.c_str(), &error);
    // An exit status keeps only 8 bits: 0x10000 would arrive as 0 and look like success. Codes
    // below 200 pass unchanged, 201 stands for larger ones, and 200 above means that the change of
    // user failed.
    _exit(deleted == 1 ? 0 : error < 200 ? static_cast<int>(error) : 201);
  }
  int status = 0;
  // A child ended by a signal has no exit status, so it gives -1 as well.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SpoolFileTest, DeletionRefusedIsAccessDenied) {
  // A folder that its owner cannot write: only the owner, or the super-user
  // once it has become another user, is refused.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("locked").c_str(), 0755), 0);
  std::string path = dir.File("locked/job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, {1}));
  // Removing a file needs the right to write to its folder, not to the file, so the mode is taken
  // from the folder, and only after the file has been made.
  ASSERT_EQ(chmod(dir.File("locked").c_str(), 0555), 0);
  EXPECT_EQ(DeleteAsAnotherUser(path), static_cast<int>(kErrorAccessDenied));
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // Gives the owner the right to write back, without which an ordinary user could not empty the
  // folder when it is cleaned up.
  chmod(dir.File("locked").c_str(), 0755);
}

TEST_F(SpoolFileTest, DeletionInAStickyFolderIsAccessDenied) {
  // Without root the child would stay the owner of the file, and a sticky folder lets owners
  // delete their files.
  if (geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user";
  // The other user has to be able to pass through the temporary folder to reach the one inside it.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("sticky").c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, so chmod sets the exact mode, with the sticky bit and
  // write access for all.
  ASSERT_EQ(chmod(dir.File("sticky").c_str(), 01777), 0);
  std::string path = dir.File("sticky/job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, {1}));
  // The folder's mode lets the child write, but the sticky bit refuses the removal with EPERM
  // instead of the EACCES of a read-only folder. Both have to give the same code.
  EXPECT_EQ(DeleteAsAnotherUser(path), static_cast<int>(kErrorAccessDenied));  // EPERM
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

}  // namespace
