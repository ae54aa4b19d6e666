// SPDX-License-Identifier: Apache-2.0
// zedron.exe printing to a queue of a private CUPS server through Wine's
// own printer for it: Wine lists the server's queues as printers when the
// session starts with CUPS_SERVER set. The queue is raw and its device a
// listener that keeps each connection's bytes in a file of its folder.
//
// The job has a document name: Wine's printer for a CUPS queue fails the
// end of a document that has none.
//
// tools/test-windows.sh starts the server and gives the tests
// ZEDRON_CUPS_QUEUE (the queue's name) and ZEDRON_CUPS_CAPTURE_DIR (the
// listener's folder, a Linux path, where job-N.bin appears whole).
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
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

// Whether the spooler lists the printer NAME. Wine adds the server's queues
// while its first programs start, so a test may come before them.
bool PrinterListed(const std::string& name) {
  DWORD needed = 0;
  DWORD count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> list(needed + sizeof(PRINTER_INFO_4A));
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, list.data(), needed, &needed, &count)) {
    return false;
  }
  const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(list.data());
  for (DWORD i = 0; i < count; i++) {
    if (printers[i].pPrinterName != nullptr && name == printers[i].pPrinterName) return true;
  }
  return false;
}

using CupsQueueThroughWine = ProgramFixture;

TEST_F(CupsQueueThroughWine, TypicalJobReachesTheDeviceByteForByte) {
  std::string queue = Environment("ZEDRON_CUPS_QUEUE");
  std::string capture_dir = Environment("ZEDRON_CUPS_CAPTURE_DIR");
  if (queue.empty() || capture_dir.empty()) {
    GTEST_SKIP() << "needs the private CUPS server that tools/test-windows.sh starts";
  }
  capture_dir = WindowsPath(capture_dir);
  bool listed = PrinterListed(queue);
  for (int tries = 0; tries < 600 && !listed; tries++) {
    Sleep(100);
    listed = PrinterListed(queue);
  }
  ASSERT_TRUE(listed) << "Wine lists no printer " << queue;
  std::vector<std::string> before = Captures(capture_dir);
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  ASSERT_TRUE(WriteFileBytes(name_file, "Report"));
  WindowsRun run = Run({spool, "job01.nam", "", queue, "y"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0u) << run.err;
  EXPECT_EQ(run.boxes, std::vector<ShownBox>{});
  EXPECT_FALSE(FileExists(spool));

  // The server prints the job after the program has ended: wait for the
  // listener's new file, for a minute at most.
  std::vector<std::string> added;
  for (int tries = 0; tries < 600 && added.empty(); tries++) {
    if (tries > 0) Sleep(100);
    for (const std::string& name : Captures(capture_dir)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    }
  }
  ASSERT_EQ(added.size(), 1u) << "the device received no job";
  EXPECT_EQ(ReadFileBytes(capture_dir + "\\" + added[0]), expected);
}

}  // namespace
