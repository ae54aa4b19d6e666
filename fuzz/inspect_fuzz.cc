// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary bytes as a spool file, read by zedron-inspect in
// one of its ways and compared with what the send entry does with the same
// file. A broken check aborts.
//
// Input layout: the first byte chooses the run, the rest is the spool file.
//   bit 0       platform family: 1 the NT family, 0 the older one
//   bit 1       JSON output
//   bits 2-3    0 the summary, 1 every page, 2 the records, 3 the stream
// An empty input is skipped. The inspector counts a job's bytes by running
// the writer, which copies each page once per copy: a job that asks for
// more copies of more pages than an input may take is cut short by a read
// of the spool file that fails, and is then not compared with the send.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "delvorak.h"
#include "fuzz/fuzz_files.h"
#include "inspect/inspect_job.h"
#include "inspect/inspect_show.h"
#include "platform/spool_file.h"
#include "sender/block_buffer.h"
#include "spooler.h"
#include "testing/memory_spool_file.h"
#include "testing/platform_fakes.h"
#include "testing/recording_printer.h"
#include "testing/spool_file_faults.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads of the spool file that one inspection may make; a page copy counts
// as one.
constexpr int kReadBudget = 200000;
// Writes that the send may make before the comparison is given up.
constexpr int kWriteBudget = 200000;

FILE* g_sink = nullptr;

// The inspection is large: one for the process.
JobInspection g_inspection;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const bool nt = (choice & 1) != 0;
  ShowOptions options;
  options.json = (choice & 2) != 0;
  const int mode = (choice >> 2) & 3;
  options.all_pages = mode == 1;
  const std::string path = kFuzzSpoolPath;
  PutSpoolFile(data + 1, size - 1);
  if (g_sink == nullptr) g_sink = fopen("/dev/null", "w");
  Check(g_sink != nullptr, "/dev/null opens");

  g_platform_family_override = {true, nt ? PlatformFamily::kNt : PlatformFamily::kOlder};
  g_message_box_capture.active = true;
  g_message_box_capture.boxes.clear();
  ReleaseBlockBuffer(&g_send_state);
  g_spool_file_faults = SpoolFileFaults{};
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_read = kReadBudget;

  // The inspection, shown the chosen way.
  g_inspection = JobInspection{};
  int inspected = 0;
  if (mode < 2) {
    inspected = InspectJob(path.c_str(), nullptr, &g_inspection);
    ShowSummary(path.c_str(), g_inspection, options, g_sink);
  } else {
    Listing listing;
    listing.options = &options;
    listing.out = g_sink;
    listing.inspection = &g_inspection;
    listing.stream = mode == 3;
    HeadListener listener;
    Check(StartListing(&listing, &listener) == 1, "a listing starts");
    inspected = InspectJob(path.c_str(), &listener, &g_inspection);
    EndListing(&listing);
  }
  const bool cut_short = g_spool_file_faults.reads > kReadBudget;
  g_spool_file_faults = SpoolFileFaults{};

  Check(g_send_state.block_buffer.block == nullptr, "no block buffer survives the inspection");
  Check(g_message_box_capture.boxes.empty(), "the inspection shows no message box");
  Check(inspected == (g_inspection.reached == InspectStep::kDone ? 1 : 0),
        "the result says whether the send would succeed");
  Check(MemorySpoolFileExists() && MemorySpoolFileBytes() == Bytes(data + 1, data + size),
        "the spool file stays unchanged");
  Check(!MemorySpoolFileLocked(), "the inspection leaves no lock");
  if (cut_short) return 0;

  // The send entry with the same file: the same outcome, and as many bytes.
  RecordingPrinter recording;
  recording.fail_write = kWriteBudget;
  SpoolerPrinter* printer = OpenRecordingPrinter(&recording);
  Check(printer != nullptr, "the recording printer opens");
  SpoolerDocInfo info = {"fuzz", "", "RAW", nullptr};
  Check(SpoolerStartDocument(printer, 1, &info) == 1, "the document starts");
  SendOptions send_options = {0};
  int32_t status = 0;
  int sent = KVR_DllCall(path.c_str(), &printer, &send_options, &status);
  if (printer != nullptr) SpoolerClosePrinter(printer);
  ReleaseBlockBuffer(&g_send_state);
  if (recording.write_calls > kWriteBudget) return 0;

  Check(sent == inspected, "the inspection and the send agree on success");
  if (sent) {
    uint64_t bytes = 0;
    for (const Bytes& chunk : recording.writes) bytes += chunk.size();
    Check(bytes == g_inspection.bytes_sent, "the bytes counted are the bytes the send wrote");
  } else {
    Check(status == g_inspection.status, "the inspection gives the send's status");
  }
  return 0;
}
