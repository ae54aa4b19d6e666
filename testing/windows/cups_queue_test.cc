// zedron.exe printing to a queue of a private CUPS server through Wine's
// own printer for it: Wine lists the server's queues as printers when the
// session starts with CUPS_SERVER set. The queue is raw and its device a
// listener that keeps each connection's bytes in a file of its folder.
//
// tools/test-windows.sh starts the server and gives the tests
// ZEDRON_CUPS_QUEUE (the queue's name) and ZEDRON_CUPS_CAPTURE_DIR (the
// listener's folder, a Linux path, where job-N.bin appears whole).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/windows/program_fixture.h"
#include "testing/windows/windows_run.h"

namespace {

std::string Environment(const char* name) {
  char value[1024] = {};
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? value : "";
}

// The capture files job-N.bin in FOLDER.
std::vector<std::string> Captures(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\job-*.bin").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

using CupsQueueThroughWine = ProgramFixture;

TEST_F(CupsQueueThroughWine, TypicalJobReachesTheDeviceByteForByte) {
  std::string queue = Environment("ZEDRON_CUPS_QUEUE");
  std::string capture_dir = Environment("ZEDRON_CUPS_CAPTURE_DIR");
  if (queue.empty() || capture_dir.empty()) {
    GTEST_SKIP() << "needs the private CUPS server that tools/test-windows.sh starts";
  }
  capture_dir = WindowsPath(capture_dir);
  size_t before = Captures(capture_dir).size();
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  WindowsRun run = Run({spool, "job01.nam", "", queue, "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0u) << run.err;
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{});
  EXPECT_FALSE(FileExists(spool));

  // The server prints the job after the program has ended: wait for the
  // listener's new file, for a minute at most.
  std::vector<std::string> captures;
  for (int tries = 0; tries < 600; tries++) {
    captures = Captures(capture_dir);
    if (captures.size() > before) break;
    Sleep(100);
  }
  ASSERT_EQ(captures.size(), before + 1) << "the device received no job";
  std::string newest = "job-" + std::to_string(before + 1) + ".bin";
  EXPECT_EQ(ReadFileBytes(capture_dir + "\\" + newest), expected);
}

}  // namespace
