// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary bytes as a spool file, sent through the whole send
// entry (locate, parse, write) into the recording printer, with the checks
// that hold for every job; then, when no fault was injected, through the
// CUPS filter's send into a file, which must hold the same bytes for a job
// that was sent and none for one that failed. A broken check aborts.
//
// Input layout: the first byte chooses the run, the rest is the spool file.
//   bit 0       platform family: 1 the NT family, 0 the older one
//   bit 1       delete choice: 1 deletes the spool file after the job
//   bits 2-7    n: 32-47 fail printer write n - 32, 48-63 fail spool-file
//               read n - 48, below 32 no fault
// An empty input is skipped. A job that asks for many copies of many pages
// is cut short by a write that fails once the printer has taken its share
// (about 64 MiB, at most 200000 writes), so that every input runs in
// bounded time and memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "delvorak.h"
#include "filter/cups_filter.h"
#include "fuzz/fuzz_files.h"
#include "platform/spool_file.h"
#include "sender/block_buffer.h"
#include "sender/page_sequencer.h"
#include "spooler.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/status.h"
#include "testing/memory_spool_file.h"
#include "testing/platform_fakes.h"
#include "testing/recording_printer.h"
#include "testing/spool_builder.h"
#include "testing/spool_file_faults.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the caller puts in the status slot; it stays only when the first
// page lacks a page setting.
constexpr int32_t kUntouched = 0x5EED;

// The bytes that the printer takes from one input, at most; every write
// sends at most the file's size.
constexpr size_t kOutputBudget = 64u << 20;
constexpr size_t kLeastWrites = 1000;
constexpr size_t kMostWrites = 200000;

const uint8_t kJobStart[] = {0x1B, 0x27, 0x31};
const uint8_t kEndOfJob[] = {0x1B, 0x00, 0x00};

bool StartsWith(const Bytes& bytes, const Bytes& head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

bool EndsWith(const Bytes& bytes, const Bytes& tail) {
  return bytes.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), bytes.rbegin());
}

bool IsSystemStatus(int32_t status) {
  switch (status) {
    case kStatusNone:
    case kStatusArguments:
    case kStatusOpenFile:
    case kStatusFile:
    case kStatusFormat:
    case kStatusMemory:
    case kStatusPrinter:
    case kStatusDocument:
      return true;
    default:
      return false;
  }
}

// Checks a job that was sent whole: the file itself in pass-through, or the
// prefix, the rebuilt job and the end-of-job marker and trailer of the file.
void CheckSentJob(const Bytes& file, const RecordingPrinter& recording) {
  Bytes output;
  for (const Bytes& chunk : recording.writes)
    output.insert(output.end(), chunk.begin(), chunk.end());
  if ((g_send_state.settings.s >> 8) != 0) {
    Check(output == file, "a job passed through reaches the printer byte for byte");
    return;
  }

  // The prefix runs up to the first job-start marker, and a job with bytes
  // before its marker has the prefix signature.
  auto marker = std::search(file.begin(), file.end(), kJobStart, kJobStart + 3);
  Check(marker != file.end(), "a job sent has a job-start marker");
  Bytes prefix(file.begin(), marker);
  Check(prefix.empty() || (prefix.size() >= 2 && prefix[0] == 0x1B && prefix[1] == 0x25),
        "a job sent with bytes before its body has the prefix signature");
  Bytes head = prefix;
  head.insert(head.end(), kJobStart, kJobStart + 3);
  Check(StartsWith(output, head), "the output begins with the prefix and the job-start marker");
  Check(prefix.empty() || recording.writes.front() == prefix, "the prefix goes in one write");

  // The trailer follows the end-of-job marker at the highest offset from 1.
  Bytes trailer;
  for (size_t at = file.size() >= 4 ? file.size() - 3 : 0; at >= 1; at--) {
    if (std::equal(kEndOfJob, kEndOfJob + 3, file.begin() + static_cast<ptrdiff_t>(at))) {
      trailer.assign(file.begin() + static_cast<ptrdiff_t>(at) + 3, file.end());
      break;
    }
  }
  Bytes tail(kEndOfJob, kEndOfJob + 3);
  tail.insert(tail.end(), trailer.begin(), trailer.end());
  Check(EndsWith(output, tail), "the output ends with the end-of-job marker and the trailer");
  Check(trailer.empty() || recording.writes.back() == trailer, "the trailer goes in one write");
}

uint32_t g_pages_reported = 0;

void CountPage(void*, uint32_t) { g_pages_reported++; }

// Runs the CUPS filter's send on the spool file PATH into a file, and checks
// that it writes EXPECTED, what the send entry wrote, when the send entry
// sent the job (SENT), and nothing otherwise, with one page report for each
// page that went out.
void CheckFilter(const std::string& path, bool sent, const Bytes& expected) {
  int output = OpenMemoryOutput();
  g_pages_reported = 0;
  g_send_state.send_watch.page_sent = CountPage;
  StatusCode status = kStatusNone;
  int result = PrintSpoolFile(path.c_str(), output, "fuzz", SendRequest{}, &status);
  g_send_state.send_watch.page_sent = nullptr;
  Bytes written;
  ReadMemoryOutput(output, &written);

  Check(result == (sent ? 1 : 0), "the filter sends the jobs that the send entry sends");
  Check(written == (sent ? expected : Bytes()),
        "the filter writes the send entry's bytes, and nothing for a job that fails");
  bool pass_through = (g_send_state.settings.s >> 8) != 0;
  Check(!sent || pass_through ||
            g_pages_reported ==
                static_cast<uint32_t>(g_send_state.pages.count) * g_send_state.settings.copy_count,
        "one page report for each page sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const bool nt = (choice & 1) != 0;
  const bool delete_after = (choice & 2) != 0;
  const int fault = choice >> 2;
  const int budget_writes =
      static_cast<int>(std::clamp(kOutputBudget / size, kLeastWrites, kMostWrites));
  const int fail_write = fault >= 32 && fault < 48 ? fault - 32 : budget_writes;
  const int fail_read = fault >= 48 ? fault - 48 : -1;
  const Bytes file(data + 1, data + size);
  const std::string path = kFuzzSpoolPath;
  PutSpoolFile(file.data(), file.size());

  // Process state as a new job finds it; the job settings keep what the
  // last parse left, as they do in a process that sends several jobs.
  EmptyPageTable(&g_send_state.pages);
  ReleaseBlockBuffer(&g_send_state);
  g_spool_file_faults = SpoolFileFaults{};
  g_spool_file_faults.armed = fail_read >= 0;
  g_spool_file_faults.fail_read = fail_read;
  g_platform_family_override = {true, nt ? PlatformFamily::kNt : PlatformFamily::kOlder};
  g_message_box_capture.active = true;
  g_message_box_capture.boxes.clear();

  RecordingPrinter recording;
  recording.fail_write = fail_write;
  SpoolerPrinter* printer = OpenRecordingPrinter(&recording);
  Check(printer != nullptr, "the recording printer opens");
  SpoolerDocInfo info = {"fuzz", "", "RAW", nullptr};
  Check(SpoolerStartDocument(printer, 1, &info) == 1, "the document starts");

  SendOptions options = {delete_after ? 1 : 0};
  int32_t status = kUntouched;
  int result = KVR_DllCall(path.c_str(), &printer, &options, &status);

  const bool write_failed = fail_write >= 0 && recording.write_calls > fail_write;
  const bool read_failed = fail_read >= 0 && g_spool_file_faults.reads > fail_read;
  Check(result == 0 || result == 1, "the result is 1 or 0");
  Check(g_send_state.block_buffer.block == nullptr, "no block buffer survives the job");
  Check(recording.write_calls == static_cast<int>(recording.writes.size()) + (write_failed ? 1 : 0),
        "every write reached the printer, and nothing followed a failed write");
  Check(!write_failed || recording.write_calls == fail_write + 1,
        "nothing is written after a failed write");

  if (result == 1) {
    Check(!write_failed && !read_failed, "a job with a failed read or write is not sent");
    Check(status == kUntouched, "a job sent leaves the status alone");
    CheckSentJob(file, recording);
  } else if (status == kUntouched) {
    // Only the first page's missing setting fails without a status, and it
    // fails in the parse, before anything is written.
    Check(!write_failed && !read_failed, "a failed read or write sets a status");
    Check(recording.writes.empty() && g_send_state.pages.count == 0,
          "a job fails without a status only at its first page");
  } else {
    Check(IsSystemStatus(status), "a failed job has a status of the system's set");
    Check(!write_failed || status == kStatusPrinter || status == kStatusDocument,
          "a failed write gives status 10 or 11");
    Check(!read_failed || status == kStatusFile || status == kStatusPrinter,
          "a failed read gives status 3 or 10");
  }

  // The printer: on the older family the job's page, document and printer
  // end with the job, completed when sent and abandoned otherwise; on the NT
  // family the document stays open for the caller.
  if (nt) {
    Check(printer != nullptr, "on the NT family the printer stays open");
    Check(recording.start_page_calls == 0 && recording.end_page_calls == 0 &&
              recording.end_document_calls == 0 && recording.abort_document_calls == 0 &&
              recording.close_calls == 0,
          "on the NT family no page or document call is made");
    SpoolerClosePrinter(printer);
  } else {
    Check(printer == nullptr && recording.close_calls == 1, "the older family closes the printer");
    Check(recording.end_page_calls == 1, "the older family ends the page");
    Check(result == 1 ? recording.end_document_calls == 1 && recording.abort_document_calls == 0
                      : recording.end_document_calls == 0 && recording.abort_document_calls == 1,
          "a job sent is completed and a failed one abandoned");
  }

  // The keep notice, and the spool file deleted or left as it was.
  Check(g_message_box_capture.boxes.size() == (delete_after ? 0u : 1u),
        "one keep notice when the file stays, no box otherwise");
  if (delete_after) {
    Check(!MemorySpoolFileExists(), "the spool file is deleted when asked");
  } else {
    Check(MemorySpoolFileExists() && MemorySpoolFileBytes() == file,
          "the spool file stays unchanged");
  }
  g_spool_file_faults = SpoolFileFaults{};

  if (!write_failed && !read_failed && fault < 32) {
    Bytes output;
    for (const Bytes& chunk : recording.writes)
      output.insert(output.end(), chunk.begin(), chunk.end());
    PutSpoolFile(file.data(), file.size());
    CheckFilter(path, result == 1, output);
  }
  return 0;
}
