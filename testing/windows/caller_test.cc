// SPDX-License-Identifier: Apache-2.0
// A Windows program that uses delvorak.dll as a driver does: it opens a
// printer with OpenPrinterA, starts a document, loads the DLL at run time,
// finds KVR_DllCall by its plain name and calls it with its own handle, and
// ends the document itself. The send entry leaves the document open for
// its caller, as on the NT family: the spooler takes the job only when the
// caller ends it.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "delvorak.h"
#include "testing/windows/program_fixture.h"
#include "testing/windows/windows_run.h"

namespace {

// The form of the export that callers rely on, as delvorak.h declares it.
using SendEntry = int (*)(const char* path, HANDLE* printer, SendOptions* options, int32_t* status);
static_assert(std::is_same_v<decltype(&KVR_DllCall), SendEntry>);

class DelvorakCaller : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    library = LoadLibraryA(BuiltFile("delvorak.dll").c_str());
    ASSERT_NE(library, nullptr) << GetLastError();
    send = reinterpret_cast<SendEntry>(
        reinterpret_cast<void*>(GetProcAddress(library, "KVR_DllCall")));
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(OpenPrinterA(printer.data(), &handle, nullptr));
    DOC_INFO_1A document = {document_name.data(), nullptr, datatype.data()};
    ASSERT_NE(StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&document)), 0u);
  }
  void TearDown() override {
    if (handle != nullptr) ClosePrinter(handle);
    if (library != nullptr) FreeLibrary(library);
    ProgramFixture::TearDown();
  }

  HMODULE library = nullptr;
  SendEntry send = nullptr;
  HANDLE handle = nullptr;
  std::string document_name = "Report";
  std::string datatype = "RAW";
};

// The job is written into the caller's document, which the caller ends:
// only then does the port receive it, byte for byte.
TEST_F(DelvorakCaller, JobGoesIntoTheCallersDocument) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  SendOptions options = {1};
  int32_t status = 0;
  EXPECT_EQ(send(spool.c_str(), &handle, &options, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(FileExists(spool));
  EXPECT_EQ(ReadFileBytes(port), "") << "the document was ended by the send entry";
  EXPECT_TRUE(EndDocPrinter(handle));
  EXPECT_EQ(ReadFileBytes(port), expected);
}

// A spool file to be kept is announced by the DLL in a box captioned
// "Delvorak.dll", shown in the caller's own process.
TEST_F(DelvorakCaller, KeepNoticeComesFromTheDll) {
  ASSERT_TRUE(WriteFileBytes(spool, typical));
  SendOptions options = {0};
  int32_t status = 0;
  BoxWatch watch;
  StartBoxWatch(&watch);
  int result = send(spool.c_str(), &handle, &options, &status);
  StopBoxWatch(&watch);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(watch.boxes, std::vector<ShownBox>{KeepNotice(spool)});
  EXPECT_EQ(ReadFileBytes(spool), typical);
  EXPECT_TRUE(EndDocPrinter(handle));
  EXPECT_EQ(ReadFileBytes(port), expected);
}

// A failed send tells its cause in the status slot and leaves the document
// to the caller, who abandons it: nothing reaches the printer (the spooler
// leaves its port file empty).
TEST_F(DelvorakCaller, FailedSendLeavesTheDocumentToTheCaller) {
  struct {
    const char* label;
    bool present;
    Bytes bytes;
    int32_t status;
  } const cases[] = {
      {"missing", false, "", 1},
      {"damaged", true, typical.substr(0, 150), 6},
  };
  for (const auto& c : cases) {
    if (c.present) {
      ASSERT_TRUE(WriteFileBytes(spool, c.bytes));
    }
    SendOptions options = {1};
    int32_t status = 0;
    EXPECT_EQ(send(spool.c_str(), &handle, &options, &status), 0) << c.label;
    EXPECT_EQ(status, c.status) << c.label;
    EXPECT_FALSE(FileExists(spool)) << c.label;
  }
  EXPECT_TRUE(AbortPrinter(handle));
  EXPECT_EQ(ReadFileBytes(port), "");
}

// Status 3 stands both for a job written whole whose spool file could not
// be deleted and for one that could not be read. A caller that follows
// README.txt ends its document when the spool file is still in place and
// abandons it otherwise: the whole job then prints, and the unreadable ones
// put nothing into the document.
TEST_F(DelvorakCaller, StatusThreeIsAnsweredAsTheReadmeSays) {
  struct {
    const char* label;
    Bytes bytes;
    bool read_only;  // the deletion is refused: access denied
    bool stays;
    std::string printed;
  } const cases[] = {
      {"written whole, not deletable", typical, true, true, expected},
      {"unreadable, not deletable", "Not a print job at all.\r\n", true, true, ""},
      {"unreadable, deleted", "Not a print job at all.\r\n", false, false, ""},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!first) {
      DOC_INFO_1A document = {document_name.data(), nullptr, datatype.data()};
      ASSERT_NE(StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&document)), 0u);
    }
    first = false;
    DeleteFileA(port.c_str());
    ASSERT_TRUE(WriteFileBytes(spool, c.bytes));
    if (c.read_only) ASSERT_TRUE(SetFileAttributesA(spool.c_str(), FILE_ATTRIBUTE_READONLY));
    SendOptions options = {1};
    int32_t status = 0;
    EXPECT_EQ(send(spool.c_str(), &handle, &options, &status), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(FileExists(spool), c.stays);
    if (FileExists(spool)) {
      EXPECT_TRUE(EndDocPrinter(handle));
    } else {
      EXPECT_TRUE(AbortPrinter(handle));
    }
    EXPECT_EQ(ReadFileBytes(port), c.printed);
    SetFileAttributesA(spool.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(spool.c_str());
  }
}

// A job of its own, unlike the example and large enough that the other
// thread's sends fall inside its send: F, K and L set, two copies, 80 pages
// of 60,000 bytes of data.
Bytes LargeJob() {
  Bytes job("\x1B\x27\x31", 3);
  auto byte_record = [&job](char letter, char value) {
    job += std::string("\x1B\x02\x00", 3) + letter + value;
  };
  byte_record('c', 1);
  byte_record('F', 7);
  byte_record('K', 8);
  byte_record('L', 9);
  byte_record('o', 2);
  byte_record('j', 8);
  job += std::string(
             "\x1B\x03\x00"
             "a\x01\x00",
             6) +
         std::string(
             "\x1B\x03\x00"
             "b\x02\x00",
             6);
  byte_record('k', 20);
  byte_record('l', 0x40);
  byte_record('M', 0);
  byte_record('m', 1);
  for (int page = 0; page < 80; page++) {
    job += std::string(
               "\x1B\x61\xEA"
               "h",
               4) +
           std::string(60000, static_cast<char>('A' + page % 26));
    job += std::string(
        "\x1B\x01\x00"
        "f",
        4);
  }
  job += std::string("\x1B\x00\x00", 3);
  return job;
}

// Sends JOB from SPOOL through SEND into a document of its own on the
// printer PRINTER, whose port is PORT, as a host would. Returns the bytes
// that the port received, or "" when a step failed.
Bytes SendAsHost(SendEntry send, const std::string& printer, const std::string& port,
                 const std::string& spool, const Bytes& job) {
  DeleteFileA(port.c_str());
  if (!WriteFileBytes(spool, job)) return "";
  HANDLE handle = nullptr;
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, nullptr)) return "";
  char name[] = "Thread job";
  char datatype[] = "RAW";
  DOC_INFO_1A document = {name, nullptr, datatype};
  SendOptions options = {1};
  int32_t status = 0;
  bool sent = StartDocPrinterA(handle, 1, reinterpret_cast<BYTE*>(&document)) != 0 &&
              send(spool.c_str(), &handle, &options, &status) == 1 && status == 0;
  sent = EndDocPrinter(handle) && sent;
  ClosePrinter(handle);
  return sent ? ReadFileBytes(port) : "";
}

// Two threads of the caller's process call KVR_DllCall at once, each with
// its own printer and spool file, round after round: each job reaches its
// own port whole, byte for byte what it sends alone.
TEST_F(DelvorakCaller, ConcurrentCallsEachSendTheirOwnJobWhole) {
  // Printers of their own, apart from the fixture's, whose document stays
  // open.
  const std::string printers[2] = {printer + " first", printer + " second"};
  const std::string ports[2] = {File("first.prn"), File("second.prn")};
  for (int job = 0; job < 2; job++) ASSERT_TRUE(DefineRegistryPrinter(printers[job], ports[job]));
  const Bytes jobs[2] = {typical, LargeJob()};

  Bytes alone[2];
  for (int job = 0; job < 2; job++) {
    alone[job] = SendAsHost(send, printers[job], ports[job],
                            File("alone" + std::to_string(job) + ".spl"), jobs[job]);
    ASSERT_FALSE(alone[job].empty()) << job;
  }
  EXPECT_EQ(alone[0], expected);

  constexpr int kRounds = 30;
  std::atomic<int> wrong[2] = {0, 0};
  auto run = [&](int job) {
    std::string spool_file = File("thread" + std::to_string(job) + ".spl");
    for (int round = 0; round < kRounds; round++) {
      if (SendAsHost(send, printers[job], ports[job], spool_file, jobs[job]) != alone[job]) {
        wrong[job]++;
      }
    }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  for (const std::string& name : printers) RemoveRegistryPrinter(name);
  EXPECT_EQ(wrong[0].load(), 0);
  EXPECT_EQ(wrong[1].load(), 0);
}

}  // namespace
