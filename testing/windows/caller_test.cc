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

#include <string>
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

}  // namespace
