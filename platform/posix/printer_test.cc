// SPDX-License-Identifier: Apache-2.0
#include "platform/printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/file_io.h"
#include "platform/posix/file_printer.h"
#include "testing/kernel_copy_faults.h"
#include "testing/recording_printer.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

// Drives the spooler calls (open, start, write, flush, end, abort, close) against real files and
// devices, then against a printer that records what reaches it. The file printer's tests check
// both the result of each call and what is left in the folder, since a document should replace its
// file only when it is ended. The recording printer's tests check which calls get as far as the
// printer and which are refused before it. Both groups share one fixture, which gives every test
// its own temporary folder and helpers to open a printer and start a document. Some tests change
// settings of the whole process, such as a size limit or the failing rename, and put them back
// before they go on.
constexpr uint32_t kUntouchedCount = 0xABCD;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The file printer's own state: its path and its document's file.
FilePrinter* FileOf(SpoolerPrinter* printer) { return static_cast<FilePrinter*>(printer->state); }

// Writes BYTES in one call; returns the call's result and, in *WRITTEN, the
// count it reported.
int Write(SpoolerPrinter* printer, const Bytes& bytes, uint32_t* written = nullptr) {
  // The count starts at 0xABCD, not 0, so that a refused write that leaves it alone is told apart
  // from one that stores 0.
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
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. On failure
    // null comes back, so callers assert that the printer is not null before they use it.
    EXPECT_EQ(SpoolerOpenPrinter(("file:" + path).c_str(), &printer), 1);
    return printer;
  }
  // Starts a document whose output file is OUTPUT (null or empty: none).
  int Start(SpoolerPrinter* printer, const char* output = nullptr, const char* name = "job") {
    // The fields are the document's name, its output file, its datatype and a last one left null.
    // The document's name has no part in where the bytes go: that is the printer's path or OUTPUT.
    SpoolerDocInfo info = {name, output, "RAW", nullptr};
    return SpoolerStartDocument(printer, 1, &info);
  }

  // GoogleTest builds a new fixture object for each test, so files made in one test are never seen
  // by another.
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

  // 3 MiB and 7 bytes, 3145735 in all: a large size that is no round number, so a loop that drops
  // the last short piece shows. With the small writes around it the file must hold 3 + 3145735 + 1
  // + 1 bytes.
  Bytes big = SpoolBuilder().Data('h', 3 * 1024 * 1024 + 7).bytes;
  uint32_t written = 0;
  EXPECT_EQ(Write(printer, Text("abc"), &written), 1);
  EXPECT_EQ(written, 3u);
  // An empty write succeeds and reports 0 bytes; it must not end the document or disturb the order
  // of the writes around it.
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

// The names in FOLDER, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as an empty folder.
  if (listing == nullptr) return names;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    // Only the two standard entries are left out. Other names that begin with a dot stay, so a
    // forgotten temporary file such as ".out.prn.PID-NNNNNN" makes the comparison fail.
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  // readdir gives names in no fixed order; sorting lets the tests compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// A regular file gathers the document, written bytes and bytes read from
// another file alike, and writes it out when flushed or ended: a refused
// write is told then, with the file's path; a failed read at once.
TEST_F(PrinterTest, RegularFileGathersTheDocumentAndTellsARefusalWhenFlushed) {
  Bytes source(700 * 1024);
  // i * 7 alone repeats every 256 bytes, and a copy taken 256 bytes off would look right. The
  // second term shifts the pattern every 4099 bytes: byte 0 is 0, while byte 4352 (17 * 256) is
  // 30464 + 1, which is 1 when cut to eight bits.
  for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>(i * 7 + i / 4099);
  std::string source_path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(source_path, source));
  int in = open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  std::string path = dir.File("out.prn");
  int failure = 0;

  // Whole: the writes and the copies follow each other in the file.
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Write(printer, Text("abc")), 1);
  EXPECT_EQ(SpoolerWriteFromFile(printer, in, 5, 1000, &failure), 1);
  // 3 written bytes and 1000 copied ones are still held in memory, in one buffer, so their order
  // in the file is the order of the calls.
  EXPECT_EQ(FileOf(printer)->copier.gathered, 1003u);
  EXPECT_EQ(SpoolerFlush(printer), 1);
  EXPECT_EQ(FileOf(printer)->copier.gathered, 0u);
  // Starts at offset 101, before the end of the previous copy at 1005: each call reads from the
  // offset it is given, not from where the last one stopped.
  EXPECT_EQ(SpoolerWriteFromFile(printer, in, 101, 600 * 1024, &failure), 1);
  EXPECT_EQ(Write(printer, Text("z")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  Bytes expected = Text("abc");
  expected.insert(expected.end(), source.begin() + 5, source.begin() + 1005);
  expected.insert(expected.end(), source.begin() + 101, source.begin() + 101 + 600 * 1024);
  expected.push_back('z');
  EXPECT_EQ(ReadFileBytes(path), expected);
  // The bytes from the other file went through the gathering buffer, so no copy call was counted.
  EXPECT_EQ(g_kernel_copy_faults.copy_calls, 0);

  // The other file ends early, or is no file that can be read.
  printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  failure = 0;
  // The source holds 700 KiB, so from offset 600 KiB only 100 of the 200 KiB asked for exist. The
  // call itself fails and sets the failure to a read failure, which tells it from a refused write.
  EXPECT_EQ(SpoolerWriteFromFile(printer, in, 600 * 1024, 200 * 1024, &failure), 0);
  EXPECT_EQ(failure, SPOOLER_READ_FAILED);
  // A folder can be opened for reading but not read, which gives a descriptor whose read fails
  // with a reason. The report names the file that was read, not the printer's own.
  int folder = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  failure = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SpoolerWriteFromFile(printer, folder, 0, 1000, &failure), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(dir.path + ": Is a directory\n"),
            std::string::npos);
  EXPECT_EQ(failure, SPOOLER_READ_FAILED);
  close(folder);

  // A size limit that the document passes: the flush and then the end are
  // refused, and the file stays as it was.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards without special
  // rights.
  limited.rlim_cur = 100 * 1024;
  // Passing the limit sends SIGXFSZ, which ends the process by default. While it is ignored, the
  // write fails with EFBIG instead, the "File too large" looked for below.
  sighandler_t earlier = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Accepted although 200 KiB is over the 100 KiB limit, because the bytes are only gathered here;
  // the refusal comes with the flush.
  EXPECT_EQ(SpoolerWriteFromFile(printer, in, 0, 200 * 1024, &failure), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SpoolerFlush(printer), 0);
  std::string flush_report = ::testing::internal::GetCapturedStderr();
  // Gathers again after the refused flush, so that the end has bytes of its own to write out and
  // must report the refusal itself.
  EXPECT_EQ(SpoolerWriteFromFile(printer, in, 0, 200 * 1024, &failure), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  std::string end_report = ::testing::internal::GetCapturedStderr();
  // The limit holds for the whole process, so it is lifted before the reports are compared: the
  // output of a failed check could run into it too.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, earlier);
  EXPECT_NE(flush_report.find(path + ": File too large\n"), std::string::npos) << flush_report;
  EXPECT_NE(end_report.find(path + ": File too large\n"), std::string::npos) << end_report;
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  close(in);
  // Still the first document's bytes: the second one failed at its end and never replaced the
  // file.
  EXPECT_EQ(ReadFileBytes(path), expected);
  // No temporary file is left.
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"job.spl", "out.prn"}));
}

TEST_F(PrinterTest, FilePrinterNeedsAPathItCanWrite) {
  // Starts as a non-null value that is no real printer, so the null checked after the failed open
  // must have been stored by the call.
  SpoolerPrinter* printer = reinterpret_cast<SpoolerPrinter*>(0x1);
  EXPECT_EQ(SpoolerOpenPrinter("file:", &printer), 0);
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(SpoolerOpenPrinter(nullptr, &printer), 0);
  // A missing folder, or a folder given as the file, is refused at the open already, before any
  // document is started.
  EXPECT_EQ(SpoolerOpenPrinter(("file:" + dir.File("none/out.prn")).c_str(), &printer), 0);
  EXPECT_EQ(SpoolerOpenPrinter(("file:" + dir.path).c_str(), &printer), 0);
}

TEST_F(PrinterTest, EachDocumentReplacesTheFileWhenItIsCompleted) {
  std::string path = dir.File("out.prn");
  ASSERT_TRUE(WriteBytesToFile(path, Text("old content that is longer")));
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Write(printer, Text("first")), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("old content that is longer"));  // until the end
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("first"));

  // The same printer takes a second document, shorter than the first. If the file were overwritten
  // without being replaced or cut, it would read "2ndst" and not "2nd".
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Write(printer, Text("2nd")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(ReadFileBytes(path), Text("2nd"));
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
}

TEST_F(PrinterTest, OutputFileTakesTheDocumentInstead) {
  std::string path = dir.File("out.prn");
  std::string output = dir.File("redirect.prn");
  ASSERT_TRUE(WriteBytesToFile(output, Text("old content that is longer")));
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer, output.c_str()), 1);
  EXPECT_EQ(Write(printer, Text("doc")), 1);
  EXPECT_EQ(Write(printer, Text("ument")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  EXPECT_EQ(ReadFileBytes(output), Text("document"));
  // Neither opening the printer nor sending the document elsewhere creates the file at the
  // printer's path.
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // the printer's own file is not made
}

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
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpoolerPrinter* printer = OpenFilePrinter(c.printer_path);
    ASSERT_NE(printer, nullptr);
    // The printer's own path is good in both cases, so the open succeeds and the refusal can only
    // come from the output file.
    EXPECT_EQ(Start(printer, c.output.c_str()), 0);
    uint32_t written = 0;
    // A failed start leaves no document open, so the write is refused with a count of 0 and the
    // end is refused as well.
    EXPECT_EQ(Write(printer, Text("x"), &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SpoolerEndDocument(printer), 0);
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  }
}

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
    // Every write to /dev/full fails for lack of space. A device is written directly and not
    // gathered, so the write call itself is refused, unlike with a regular file, where the flush
    // or the end tells it.
    EXPECT_EQ(Write(printer, Text("abc"), &written), 0);
    EXPECT_EQ(written, 0u);
    // The document is still open after the failed write; closing the printer abandons it and
    // succeeds.
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  }
}

TEST_F(PrinterTest, EndingTheDocumentClosesTheFile) {
  std::string path = dir.File("out.prn");
  SpoolerPrinter* printer = OpenFilePrinter(path);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  // Kept now because ending the document sets the field to -1, and the number is needed later to
  // ask the system whether it is still open.
  int fd = FileOf(printer)->fd;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Write(printer, Text("abc")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(FileOf(printer)->fd, -1);
  EXPECT_FALSE(printer->document_open);
  // Works only while nothing has opened another file since the end, as the system gives out the
  // lowest free descriptor number again.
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
  // Nothing was written, so there are no gathered bytes whose write could fail first: the refusal
  // comes from completing the file.
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  // A failed end still gives up the descriptor and the document. The printer can be closed as
  // usual, and the end cannot be tried a second time.
  EXPECT_EQ(FileOf(printer)->fd, -1);
  EXPECT_FALSE(printer->document_open);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
}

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
  // The refused second start leaves the first document open, as the page calls and the end after
  // it show.
  EXPECT_EQ(Start(printer), 0);  // one document at a time
  EXPECT_EQ(SpoolerStartPage(printer), 1);
  EXPECT_EQ(SpoolerEndPage(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);

  // From here on the printer is null: each call must return 0 without reading through it.
  EXPECT_EQ(SpoolerWrite(nullptr, "x", 1, nullptr), 0);
  EXPECT_EQ(SpoolerStartDocument(nullptr, 1, &info), 0);
  EXPECT_EQ(SpoolerStartPage(nullptr), 0);
  EXPECT_EQ(SpoolerEndPage(nullptr), 0);
  EXPECT_EQ(SpoolerFlush(nullptr), 0);
  EXPECT_EQ(SpoolerEndDocument(nullptr), 0);
  EXPECT_EQ(SpoolerAbortDocument(nullptr), 0);
  EXPECT_EQ(SpoolerClosePrinter(nullptr), 0);
}

// A document that is abandoned (closing the printer, or aborting it), as
// the printer's file or as an output file, leaves the file as it was: an
// existing file untouched, a missing one not made, no temporary file behind.
TEST_F(PrinterTest, AbandonedDocumentLeavesTheFileAsItWas) {
  // Closing without an abort is also a way to abandon a document, so the abort column only chooses
  // which call does it. Not every combination is listed, but each column takes both values.
  struct {
    bool exists;
    bool as_output;
    bool abort;
  } const cases[] = {{true, false, false},
                     {false, false, false},
                     {true, true, false},
                     {false, true, true},
                     {true, false, true}};
  for (const auto& c : cases) {
    // A folder for each case, so the listing at the end holds only what this case left behind.
    TempDir folder;
    std::string path = folder.File("out.prn");
    if (c.exists) {
      ASSERT_TRUE(WriteBytesToFile(path, Text("old")));
    }
    // With an output file the printer gets another path in the same folder. The listings below do
    // not contain printer.prn, so they also show that this file was not made.
    std::string printer_path = c.as_output ? folder.File("printer.prn") : path;
    SpoolerPrinter* printer = OpenFilePrinter(printer_path);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(Start(printer, c.as_output ? path.c_str() : nullptr), 1);
    EXPECT_EQ(Write(printer, Text("half")), 1);
    if (c.abort) {
      EXPECT_EQ(SpoolerAbortDocument(printer), 1);
    }
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
    if (c.exists) {
      EXPECT_EQ(ReadFileBytes(path), Text("old"));
      EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"out.prn"});
    } else {
      EXPECT_EQ(Listing(folder.path), std::vector<std::string>{});
    }
  }
}

// A completed document whose temporary file cannot be renamed over the file
// fails with the file's path and reason: the file stays as it was and the
// temporary file is removed, for the printer's file and an output file.
TEST_F(PrinterTest, FailedRenameLeavesTheFileAsItWas) {
  for (bool as_output : {false, true}) {
    SCOPED_TRACE(as_output ? "output file" : "printer's file");
    TempDir folder;
    std::string path = folder.File("out.prn");
    ASSERT_TRUE(WriteBytesToFile(path, Text("old")));
    SpoolerPrinter* printer = OpenFilePrinter(as_output ? folder.File("printer.prn") : path);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(Start(printer, as_output ? path.c_str() : nullptr), 1);
    EXPECT_EQ(Write(printer, Text("new document")), 1);
    // Set only around the end of the document. The switch is global and would make later renames
    // fail too, so it is cleared before the first check of the report.
    g_kernel_copy_faults.fail_rename = true;
    ::testing::internal::CaptureStderr();
    // Every byte was accepted, and only the last step, the rename, fails. The sender learns from
    // this result alone that the document did not arrive.
    EXPECT_EQ(SpoolerEndDocument(printer), 0);
    std::string report = ::testing::internal::GetCapturedStderr();
    g_kernel_copy_faults.fail_rename = false;
    EXPECT_NE(report.find(path + ": Input/output error\n"), std::string::npos) << report;
    EXPECT_EQ(SpoolerClosePrinter(printer), 1);
    EXPECT_EQ(ReadFileBytes(path), Text("old"));
    EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"out.prn"});
  }
}

// A completed document keeps the mode of the file it replaces; a link keeps
// pointing to its target, which takes the document.
TEST_F(PrinterTest, ReplacedFileKeepsItsModeAndALinkItsTarget) {
  std::string target = dir.File("real.prn");
  std::string link = dir.File("link.prn");
  ASSERT_TRUE(WriteBytesToFile(target, Text("old")));
  // The mode is set explicitly so that it does not depend on the umask, and it differs from the
  // 0644 that new files often get.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // The link's text is relative, so it must be resolved against the link's own folder and not
  // against the working directory of the test.
  ASSERT_EQ(symlink("real.prn", link.c_str()), 0);
  SpoolerPrinter* printer = OpenFilePrinter(link);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(Write(printer, Text("new")), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  // Renaming the temporary file over the link itself would have left a regular file here and the
  // old bytes in real.prn.
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(target), Text("new"));
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"link.prn", "real.prn"}));
}

// Where the folder takes no new file but the file itself is writable, the
// document is written in place. Run as a user without rights on the folder
// (an unprivileged child when the test runs as root).
TEST_F(PrinterTest, FileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  std::string path = dir.File("out.prn");
  ASSERT_TRUE(WriteBytesToFile(path, Text("old content")));
  // Any user may write the file while nobody but root may add a name to the folder, which rules
  // out a temporary file beside it.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  // Giving up root cannot be undone within a process, so it happens in a child and the test itself
  // keeps its rights.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because once the user is changed the process may no longer change its
    // group. Exit status 2 means that the rights could not be dropped, 1 that the document failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    SpoolerPrinter* printer = OpenFilePrinter(path);
    // A failed check in the child would not reach the parent's test result, so the outcome is
    // gathered in one value and handed over as the exit status.
    bool sent = printer != nullptr && Start(printer) == 1 && Write(printer, Text("new")) == 1 &&
                SpoolerEndDocument(printer) == 1;
    // The printer may be null here when the open failed; the call then just returns 0.
    SpoolerClosePrinter(printer);
    // _exit and not exit: the child must not run the exit handlers or flush the output buffers it
    // inherited from the test program.
    _exit(sent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Write permission comes back before the checks, since the file can only be removed from the
  // folder with it.
  chmod(dir.path.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFileBytes(path), Text("new"));
  EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"out.prn"});
}

TEST_F(PrinterTest, WriteHelperWritesEverythingOrFails) {
  std::string path = dir.File("plain");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  Bytes bytes = SpoolBuilder().Data('h', 1 << 20).bytes;
  EXPECT_EQ(WriteAll(fd, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
  // A null buffer is fine when the count is 0: there is nothing to read, and the call succeeds.
  EXPECT_EQ(WriteAll(fd, nullptr, 0), 1);
  close(fd);
  EXPECT_EQ(ReadFileBytes(path), bytes);

  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteAll(full, bytes.data(), 10), 0);
  close(full);
  // A descriptor of -1 makes the write fail with an error, which must be returned as 0 and not
  // tried for ever.
  EXPECT_EQ(WriteAll(-1, bytes.data(), 10), 0);
}

// ---------------------------------------------------------------------------
// The recording printer.

class RecordingPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    printer = OpenRecordingPrinter(&recording);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->kind, &kRecordingPrinterKind);
  }
  // Runs before the fixture's members are destroyed, so the recording still exists while the close
  // is counted in it. A document left open by the test is abandoned here.
  void TearDown() override {
    if (printer != nullptr) SpoolerClosePrinter(printer);
  }
  RecordingPrinter recording;
  SpoolerPrinter* printer = nullptr;
};

TEST_F(RecordingPrinterTest, KeepsEachWriteAsAChunk) {
  ASSERT_EQ(Start(printer), 1);
  uint32_t written = 0;
  EXPECT_EQ(Write(printer, Text("ab"), &written), 1);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(Write(printer, {}, &written), 1);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Write(printer, Text("c"), &written), 1);
  // The empty write is kept as a chunk of its own, so the recording shows how the bytes were
  // divided and not only what they were.
  EXPECT_EQ(recording.writes, (std::vector<Bytes>{Text("ab"), {}, Text("c")}));
  EXPECT_EQ(recording.write_calls, 3);
  EXPECT_EQ(Joined(recording), Text("abc"));
  EXPECT_EQ(WriteSizes(recording), (std::vector<size_t>{2, 0, 1}));
}

TEST_F(RecordingPrinterTest, FailsTheChosenWriteOnly) {
  ASSERT_EQ(Start(printer), 1);
  // Writes are counted from 0, so 1 picks the second one. The write after it works again.
  recording.fail_write = 1;
  uint32_t written = kUntouchedCount;
  EXPECT_EQ(Write(printer, Text("a")), 1);
  EXPECT_EQ(Write(printer, Text("b"), &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Write(printer, Text("c")), 1);
  EXPECT_EQ(recording.writes, (std::vector<Bytes>{Text("a"), Text("c")}));
  // The failed write is counted though its bytes are not kept: three calls, two chunks.
  EXPECT_EQ(recording.write_calls, 3);
}

TEST_F(RecordingPrinterTest, WritesNeedAnOpenDocument) {
  EXPECT_EQ(Write(printer, Text("early")), 0);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(Write(printer, Text("late")), 0);
  // Neither write reached the recording: they are refused for want of an open document before the
  // printer is asked.
  EXPECT_TRUE(recording.writes.empty());
}

TEST_F(RecordingPrinterTest, CountsThePageAndDocumentCalls) {
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(SpoolerStartPage(printer), 1);
  EXPECT_EQ(SpoolerEndPage(printer), 1);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  ASSERT_EQ(Start(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);  // abandons the open document
  // Keeps TearDown from closing the printer a second time.
  printer = nullptr;
  EXPECT_EQ(recording.start_document_calls, 2);
  EXPECT_EQ(recording.start_page_calls, 1);
  EXPECT_EQ(recording.end_page_calls, 1);
  // Of the two documents started, one was ended and one abandoned by the close. An abandoned
  // document counts as an abort and never as an end.
  EXPECT_EQ(recording.end_document_calls, 1);
  EXPECT_EQ(recording.abort_document_calls, 1);
  EXPECT_EQ(recording.close_calls, 1);
}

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
    // All cases share one printer, so each start must overwrite what the one before it recorded,
    // and the end below is needed before the next start is accepted.
    ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    EXPECT_EQ(recording.document_named, c.named);
    EXPECT_EQ(recording.document_name, c.kept_name);
    EXPECT_EQ(recording.datatype, c.kept_datatype);
    EXPECT_EQ(recording.output_file, "");
    EXPECT_EQ(SpoolerEndDocument(printer), 1);
  }
}

TEST_F(RecordingPrinterTest, FailsTheChosenDocumentAndPageCalls) {
  recording.fail_start_document = true;
  EXPECT_EQ(Start(printer), 0);
  // The refused start left no document open, so this write fails although no write failure was
  // asked for.
  EXPECT_EQ(Write(printer, Text("x")), 0);
  recording.fail_start_document = false;
  ASSERT_EQ(Start(printer), 1);
  recording.fail_start_page = true;
  EXPECT_EQ(SpoolerStartPage(printer), 0);
  recording.fail_end_document = true;
  EXPECT_EQ(SpoolerEndDocument(printer), 0);
  // Refused calls are counted too: one failed start and one good one make 2.
  EXPECT_EQ(recording.start_document_calls, 2);
  EXPECT_EQ(recording.start_page_calls, 1);
  EXPECT_EQ(recording.end_document_calls, 1);
}

TEST_F(RecordingPrinterTest, OutputFileTakesTheDocumentInstead) {
  std::string output = dir.File("redirect.prn");
  ASSERT_EQ(Start(printer, output.c_str()), 1);
  // The printer is still told the name of the output file, although the bytes go past it.
  EXPECT_EQ(recording.output_file, output);
  EXPECT_EQ(Write(printer, Text("to the file")), 1);
  EXPECT_EQ(recording.write_calls, 0);
  EXPECT_TRUE(recording.writes.empty());
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(ReadFileBytes(output), Text("to the file"));

  // A failing output file fails the write as any printer would.
  ASSERT_EQ(Start(printer, "/dev/full"), 1);
  EXPECT_EQ(Write(printer, Text("x")), 0);
  // The end succeeds after the failed write: the device is written directly, so no bytes are
  // waiting that could be refused now.
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
}

}  // namespace
