/*
 * Tests the spooler calls through two kinds of printer: the file printer, checked by reading back
 * the bytes on disk, and a recording printer, checked by the calls and chunks it has noted. The
 * first fixture resets the process state before a test and supplies a temporary folder. The second
 * builds on it, opens the recording printer and closes it afterwards unless the test has already
 * done so. Small helpers open, start and write, so that a test reads as a sequence of calls with
 * their expected results.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_printer.h"
#include "testing/recording_printer.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

// Write seeds its count with this value, which differs from the sizes the tests expect, so a call
// that never sets the count shows up.
constexpr uint32_t kUntouchedCount = 0xABCD;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The file printer's own state: its path and its document's file.
FilePrinter* FileOf(SpoolerPrinter* printer) { return static_cast<FilePrinter*>(printer->state); }

// Writes BYTES in one call; returns the call's result and, in *WRITTEN, the
// count it reported.
int Write(SpoolerPrinter* printer, const Bytes& bytes, uint32_t* written = nullptr) {
  uint32_t count = kUntouchedCount;
  int result = SpoolerWrite(printer, bytes.data(), static_cast<uint32_t>(bytes.size()), &count);
  if (written != nullptr) *written = count;
  return result;
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }

  // Opens the file printer on PATH.
  SpoolerPrinter* OpenFilePrinter(const std::string& path) {
    SpoolerPrinter* printer = nullptr;
    // On failure the handle stays null and the test goes on, which is why callers assert that the
    // returned pointer is not null.
    EXPECT_EQ(SpoolerOpenPrinter(("file:" + path).c_str(), &printer), 1);
    return printer;
  }
  // Starts a document whose output file is OUTPUT (null or empty: none).
  int Start(SpoolerPrinter* printer, const char* output = nullptr, const char* name = "job") {
    SpoolerDocInfo info = {name, output, "RAW", nullptr};
    return SpoolerStartDocument(printer, 1, &info);
  }

  TempDir dir;
};

// ---------------------------------------------------------------------------
// The file printer.

TEST_F(PrinterTest, FilePrinterWritesWholeBuffersToItsFile) {
  std::string path = dir.File("out.prn");
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->kind, &kFilePrinterKind);
  ASSERT_EQ(Start(printer), 1);

  // 3 * 1024 * 1024 + 7 is 3145735, an odd count, so the data does not end on a boundary of an
  // even-sized buffer. The short writes before and after it check that order is kept when small
  // and large pieces mix.
  Bytes big = SpoolBuilder().Data('h', 3 * 1024 * 1024 + 7).bytes;
  uint32_t written = 0;
  EXPECT_EQ(Write(printer, Text("abc"), &written), 1);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(Write(printer, {}, &written), 1);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Write(printer, big, &written), 1);
  EXPECT_EQ(written, big.size());
  EXPECT_EQ(Write(printer, Text("z"), &written), 1);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(SpoolerWrite(printer, "q", 1, nullptr), 1);  // the count is not required
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);

  Bytes expected = Text("abc");
  expected.insert(expected.end(), big.begin(), big.end());
  expected.push_back('z');
  expected.push_back('q');
  EXPECT_EQ(ReadFileBytes(path), expected);
}

// Four names are refused: no path after the prefix, a null name, a path in a missing folder, and a
// path that is itself a folder. The handle starts as a made-up non-null address to prove that the
// first failed open stores null.
TEST_F(PrinterTest, FilePrinterNeedsAPathItCanWrite) {
  SpoolerPrinter* printer = reinterpret_cast<SpoolerPrinter*>(0x1);
  EXPECT_EQ(SpoolerOpenPrinter("file:", &printer), 0);
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(SpoolerOpenPrinter(nullptr, &printer), 0);
  EXPECT_EQ(SpoolerOpenPrinter(("file:" + dir.File("none/out.prn")).c_str(), &printer), 0);
  EXPECT_EQ(SpoolerOpenPrinter(("file:" + dir.path).c_str(), &printer), 0);
}

// One handle serves two documents in turn, and the second replaces the first. Without truncation,
// writing "2nd" over "first" would leave "2ndst".
TEST_F(PrinterTest, EachDocumentTruncatesTheFile) {
  std::string path = dir.File("out.prn");
  ASSERT_TRUE(WriteBytesToFile(path, Text("old content that is longer")));
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Bytes{});  // truncated when the document starts
  EXPECT_EQ(Write(printer, Text("first")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("first"));

  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Write(printer, Text("2nd")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("2nd"));
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
}

// The file kind plays both parts here, with one state behind the handle and another in its output
// member. The bytes must reach the second one alone, and the two writes join up as "document".
TEST_F(PrinterTest, OutputFileTakesTheDocumentInstead) {
  std::string path = dir.File("out.prn");
  std::string output = dir.File("redirect.prn");
  ASSERT_TRUE(WriteBytesToFile(output, Text("old content that is longer")));
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer, output.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(output), Bytes{});
  EXPECT_EQ(Write(printer, Text("doc")), 1);
  EXPECT_EQ(Write(printer, Text("ument")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  EXPECT_EQ(ReadFileBytes(output), Text("document"));
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // the printer's own file is not made
}

// IsEmptyText treats "" like null, so no redirection happens and the bytes go to the printer's own
// path.
TEST_F(PrinterTest, EmptyOutputFileNameMeansNone) {
  std::string path = dir.File("out.prn");
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer, ""), 1);
  EXPECT_EQ(Write(printer, Text("doc")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("doc"));
}

TEST_F(PrinterTest, DocumentThatCannotBeCreatedDoesNotStart) {
  struct {
    const char* name;
    std::string printer_path;
    std::string output;
  } const kCases[] = {
      {"an output file in a missing folder", dir.File("out.prn"), dir.File("none/out.prn")},
      {"an output file that is a folder", dir.File("out.prn"), dir.path},
  };
  // The printer itself opens, so the refusal comes from the output file. Because the start fails
  // before document_open is set, the write and the end are refused too, yet the handle can still
  // be closed.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpoolerPrinter* printer = OpenFilePrinter(c.printer_path);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(Start(printer, c.output.c_str()), 0);
    uint32_t written = 0;
    EXPECT_EQ(Write(printer, Text("x"), &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SpoolerEndDocument(printer), 0);
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  }
}

// The device /dev/full opens normally but refuses writes for lack of space. It is not a regular
// file, so bytes go out at once instead of gathering in the buffer, and the error appears in the
// write call itself and not at the end of the document.
TEST_F(PrinterTest, WriteToAFullDeviceFails) {
  struct {
    const char* name;
    std::string printer_path;
    const char* output;
  } const kCases[] = {
      {"the printer's file", "/dev/full", nullptr},
      {"the output file", dir.File("out.prn"), "/dev/full"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpoolerPrinter* printer = OpenFilePrinter(c.printer_path);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(Start(printer, c.output), 1);
    uint32_t written = kUntouchedCount;
    EXPECT_EQ(Write(printer, Text("abc"), &written), 0);
    EXPECT_EQ(written, 0u);
    // The document is still open after the refused write, so closing abandons it first and still
    // returns 1.
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  }
}

TEST_F(PrinterTest, EndingTheDocumentClosesTheFile) {
  std::string path = dir.File("out.prn");
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  // Saved now because ending the document resets the field to -1, and the number is needed below
  // to ask the system whether the descriptor is really closed.
  int fd = FileOf(printer)->fd;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Write(printer, Text("abc")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(FileOf(printer)->fd, -1);
  EXPECT_FALSE(printer->document_open);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is gone

  // Nothing more goes to an ended document, and it cannot be ended twice.
  EXPECT_EQ(Write(printer, Text("more")), 0);
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("abc"));
}

TEST_F(PrinterTest, FailureToCloseTheFileIsReported) {
  SpoolerPrinter* printer = OpenFilePrinter(dir.File("out.prn"));
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  // The descriptor goes away under the printer, so that its close fails.
  ASSERT_EQ(close(FileOf(printer)->fd), 0);
  // The result is 0, but the document still counts as ended: document_open was cleared before the
  // kind ran, and the field goes back to -1 so that the stale number is not used again.
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  EXPECT_EQ(FileOf(printer)->fd, -1);
  EXPECT_FALSE(printer->document_open);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
}

// Takes one handle through its states: before a document starts, then with one open, then after it
// ends. Only level 1 with a description starts a document, and a second start is refused while the
// first is open without disturbing it.
TEST_F(PrinterTest, DocumentCallsOutOfOrderFail) {
  SpoolerPrinter* printer = OpenFilePrinter(dir.File("out.prn"));
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(Write(printer, Text("x")), 0);  // no document yet
  EXPECT_EQ(SpoolerStartPage(printer), 0);
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  EXPECT_EQ(SpoolerAbortDocument(printer), 0);
  SpoolerDocInfo info = {"job", nullptr, "RAW", nullptr};
  EXPECT_EQ(SpoolerStartDocument(printer, 2, &info), 0);  // only level 1
  EXPECT_EQ(SpoolerStartDocument(printer, 1, nullptr), 0);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Start(printer), 0);  // one document at a time
  EXPECT_EQ(SpoolerStartPage(printer), 1);
  EXPECT_EQ(SpoolerEndPage(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);

  // A null handle gives 0 from these calls instead of being dereferenced.
  EXPECT_EQ(SpoolerWrite(nullptr, "x", 1, nullptr), 0);
  EXPECT_EQ(SpoolerStartDocument(nullptr, 1, &info), 0);
  EXPECT_EQ(SpoolerStartPage(nullptr), 0);
  EXPECT_EQ(SpoolerEndPage(nullptr), 0);
  EXPECT_EQ(SpoolerEndDocument(nullptr), 0);
  EXPECT_EQ(SpoolerAbortDocument(nullptr), 0);
  EXPECT_EQ(SpoolerClosePrinter(nullptr), 0);
}

// A regular file gathers small writes, so these four bytes can still be in memory when the printer
// closes. Abandoning the document must put them in the file, not drop them.
TEST_F(PrinterTest, ClosingAbandonsAnOpenDocumentAndKeepsWhatWasSent) {
  std::string path = dir.File("out.prn");
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Write(printer, Text("half")), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("half"));
}

TEST_F(PrinterTest, WriteHelperWritesEverythingOrFails) {
  std::string path = dir.File("plain");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  Bytes bytes = SpoolBuilder().Data('h', 1 << 20).bytes;
  EXPECT_EQ(WriteAll(fd, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
  // A null pointer is accepted when the count is 0, since there is nothing to read from it.
  EXPECT_EQ(WriteAll(fd, nullptr, 0), 1);
  close(fd);
  EXPECT_EQ(ReadFileBytes(path), bytes);

  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteAll(full, bytes.data(), 10), 0);
  close(full);
  // Descriptor -1 is never open, so the write fails without touching a file.
  EXPECT_EQ(WriteAll(-1, bytes.data(), 10), 0);
}

// ---------------------------------------------------------------------------
// The recording printer.

class RecordingPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    // The base fixture must run first, so that the process state is reset before the printer is
    // opened.
    PrinterTest::SetUp();
    printer = OpenRecordingPrinter(&recording);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->kind, &kRecordingPrinterKind);
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the recording still exists when the
    // close is counted in it. The null check lets a test close the printer itself.
    if (printer != nullptr) SpoolerClosePrinter(printer);
  }
  RecordingPrinter recording;
  SpoolerPrinter* printer = nullptr;
};

// An empty write is passed on to the kind and kept as a chunk of its own, so three calls give the
// sizes 2, 0 and 1 although only three bytes arrive in total.
TEST_F(RecordingPrinterTest, KeepsEachWriteAsAChunk) {
  ASSERT_EQ(Start(printer), 1);
  uint32_t written = 0;
  EXPECT_EQ(Write(printer, Text("ab"), &written), 1);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(Write(printer, {}, &written), 1);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Write(printer, Text("c"), &written), 1);
  EXPECT_EQ(recording.writes, (std::vector<Bytes>{Text("ab"), {}, Text("c")}));
  EXPECT_EQ(recording.write_calls, 3);
  EXPECT_EQ(Joined(recording), Text("abc"));
  EXPECT_EQ(WriteSizes(recording), (std::vector<size_t>{2, 0, 1}));
}

TEST_F(RecordingPrinterTest, FailsTheChosenWriteOnly) {
  ASSERT_EQ(Start(printer), 1);
  // The index counts from 0, so 1 picks the second write. The refused call still adds to
  // write_calls, giving 3, but its bytes are not kept, and the write after it succeeds.
  recording.fail_write = 1;
  uint32_t written = kUntouchedCount;
  EXPECT_EQ(Write(printer, Text("a")), 1);
  EXPECT_EQ(Write(printer, Text("b"), &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Write(printer, Text("c")), 1);
  EXPECT_EQ(recording.writes, (std::vector<Bytes>{Text("a"), Text("c")}));
  EXPECT_EQ(recording.write_calls, 3);
}

// SpoolerWrite tests document_open before it calls the kind, so neither the early nor the late
// bytes reach the recording.
TEST_F(RecordingPrinterTest, WritesNeedAnOpenDocument) {
  EXPECT_EQ(Write(printer, Text("early")), 0);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(Write(printer, Text("late")), 0);
  EXPECT_TRUE(recording.writes.empty());
}

TEST_F(RecordingPrinterTest, CountsThePageAndDocumentCalls) {
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(SpoolerStartPage(printer), 1);
  EXPECT_EQ(SpoolerEndPage(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);  // abandons the open document
  // The close has deleted the handle; leaving the pointer set would make TearDown close it a
  // second time.
  printer = nullptr;
  // Two starts are matched by one end and one abort, the abort coming from the close with a
  // document still open.
  EXPECT_EQ(recording.start_document_calls, 2);
  EXPECT_EQ(recording.start_page_calls, 1);
  EXPECT_EQ(recording.end_page_calls, 1);
  EXPECT_EQ(recording.end_document_calls, 1);
  EXPECT_EQ(recording.abort_document_calls, 1);
  EXPECT_EQ(recording.close_calls, 1);
}

// SpoolerStartDocument replaces a null or empty datatype with "RAW" before the kind sees it. The
// name is passed on as given, so the recording can tell a null name, which is not named, from an
// empty one, which is.
TEST_F(RecordingPrinterTest, KeepsTheDocumentDescription) {
  struct {
    const char* name;
    const char* document_name;
    const char* datatype;
    bool named;
    std::string kept_name;
    std::string kept_datatype;
  } const kCases[] = {
      {"named, RAW", "Report", "RAW", true, "Report", "RAW"},
      {"no name, no datatype", nullptr, nullptr, false, "", "RAW"},
      {"empty name, empty datatype", "", "", true, "", "RAW"},
      {"another datatype", "x", "application/octet-stream", true, "x", "application/octet-stream"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpoolerDocInfo info = {c.document_name, nullptr, c.datatype, nullptr};
    ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    EXPECT_EQ(recording.document_named, c.named);
    EXPECT_EQ(recording.document_name, c.kept_name);
    EXPECT_EQ(recording.datatype, c.kept_datatype);
    EXPECT_EQ(recording.output_file, "");
    // Ending each document lets the same printer take the next case.
    EXPECT_EQ(SpoolerEndDocument(printer), 1);
  }
}

TEST_F(RecordingPrinterTest, FailsTheChosenDocumentAndPageCalls) {
  recording.fail_start_document = true;
  EXPECT_EQ(Start(printer), 0);
  // The refused start left no document open, so this write never reaches the kind.
  EXPECT_EQ(Write(printer, Text("x")), 0);
  recording.fail_start_document = false;
  ASSERT_EQ(Start(printer), 1);
  recording.fail_start_page = true;
  EXPECT_EQ(SpoolerStartPage(printer), 0);
  // A refused page does not close the document, so the end still reaches the kind and can fail
  // there.
  recording.fail_end_document = true;
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  // Refused calls are counted as well: one refused start and one accepted start make 2.
  EXPECT_EQ(recording.start_document_calls, 2);
  EXPECT_EQ(recording.start_page_calls, 1);
  EXPECT_EQ(recording.end_document_calls, 1);
}

// The recording kind is told of the document and its output file but gets none of the bytes, which
// shows that writes follow to_output and not the printer's own kind.
TEST_F(RecordingPrinterTest, OutputFileTakesTheDocumentInstead) {
  std::string output = dir.File("redirect.prn");
  ASSERT_EQ(Start(printer, output.c_str()), 1);
  EXPECT_EQ(recording.output_file, output);
  EXPECT_EQ(Write(printer, Text("to the file")), 1);
  EXPECT_EQ(recording.write_calls, 0);
  EXPECT_TRUE(recording.writes.empty());
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(ReadFileBytes(output), Text("to the file"));

  // A failing output file fails the write as any printer would.
  ASSERT_EQ(Start(printer, "/dev/full"), 1);
  EXPECT_EQ(Write(printer, Text("x")), 0);
  // The refused byte is not kept for another try, so ending the document succeeds even though its
  // write failed.
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
}

}  // namespace
