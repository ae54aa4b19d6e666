// SPDX-License-Identifier: Apache-2.0
#include "inspect/inspect_job.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/counting_printer.h"
#include "platform/spool_file.h"
#include "sender/block_buffer.h"
#include "sender/job_writer.h"
#include "stream/command_record.h"
#include "stream/record_reader.h"
#include "stream/send_state.h"

namespace {

// The visitor's state: where the reading is, and what has been passed on.
struct HeadWatch {
  JobInspection* inspection = nullptr;
  SpoolFile* file = nullptr;
  const HeadListener* listener = nullptr;
  bool in_parse = true;        // the job header parser reads; else the scan
  bool listened = false;       // whether a head went to the listener yet
  uint64_t last_listened = 0;  // the offset of the last one
};

void WatchHead(void* context, uint32_t body_offset, const uint8_t* head, uint32_t got,
               bool page_data) {
  HeadWatch* watch = static_cast<HeadWatch*>(context);
  JobInspection* inspection = watch->inspection;
  SeenHead seen;
  seen.offset = static_cast<uint64_t>(inspection->sections.body_start) + body_offset;
  memcpy(seen.head, head, got < 4 ? got : 4);
  seen.got = got;
  seen.page_data = page_data;
  // Once a record has run past the end of the file, the head that would
  // follow it lies beyond the end: nothing was read there.
  if (got == 0 && seen.offset > inspection->file_size) return;
  if (got == kRecordHeadSize && head[0] == kEscape) {
    uint64_t end = seen.offset + kMarkerSize + DecodeWord(head + 1);
    seen.past_end = end > inspection->file_size;
  }
  inspection->where = seen;
  inspection->where_known = true;

  // The header's own records: those before its first page-data record.
  bool record = got == kRecordHeadSize && head[0] == kEscape && DecodeWord(head + 1) != 0;
  if (watch->in_parse && record && head[3] != letter::h && head[3] != letter::q) {
    inspection->in_header[head[3]] = true;
  }

  // The scan reads the header again from its start: each head goes to the
  // listener once, in file order.
  if (watch->listener == nullptr || watch->listener->heard == nullptr) return;
  if (watch->listened && seen.offset <= watch->last_listened) return;
  watch->listened = true;
  watch->last_listened = seen.offset;
  watch->listener->heard(watch->listener->context, watch->file, seen);
}

// Keeps the format failure that stopped the reading, which a send would tell.
void NoteFormatFailure(void* context, const FormatFailure& failure) {
  JobInspection* inspection = static_cast<JobInspection*>(context);
  inspection->format_failed = true;
  inspection->failure = failure;
}

// Runs the steps of a send up to the writer on the open FILE. Returns 1, or
// 0 with the status set and inspection->reached at the failed step.
int TraceJobReading(SpoolFile* file, SendState* state, JobInspection* inspection,
                    HeadWatch* watch) {
  StatusCode* status = &inspection->status;
  inspection->reached = InspectStep::kLocate;
  inspection->sections.size = kSpoolSectionsSize;
  uint32_t size = SpoolFileSize(file);
  if (size != kInvalidSize) inspection->file_size = size;
  ReadSpoolFileAt(file, 0, inspection->first_bytes, sizeof(inspection->first_bytes),
                  &inspection->first_count);
  if (!LocateSections(file, &inspection->sections, state, status)) return 0;

  inspection->reached = InspectStep::kParse;
  watch->in_parse = true;
  int parsed = ParseJobSettings(file, &inspection->sections, state, status);
  inspection->settings = state->settings;
  if (!parsed) return 0;

  // The scan runs without its two-up fold, so that the pages are kept as
  // they stand in the file; the fold is then made exactly as the scan ends.
  inspection->reached = InspectStep::kScan;
  watch->in_parse = false;
  state->settings.u = 0;
  int scanned = ScanPages(file, &inspection->sections, state, status);
  state->settings.u = inspection->settings.u;
  inspection->pages = state->pages;
  if (!scanned) return 0;
  if (state->settings.u != 0) FoldPagePairs(&state->pages);
  inspection->sheets = state->pages;
  return 1;
}

// Runs the send's writer on the parsed job into a counting printer. Returns
// 1 with the bytes counted, or 0 with the writer's status.
int MeasureSentBytes(SpoolFile* file, SendState* state, JobInspection* inspection) {
  inspection->reached = InspectStep::kWrite;
  CountingPrinter counting;
  SpoolerPrinter* printer = OpenCountingPrinter(&counting);
  SpoolerDocInfo info = {"zedron-inspect", "", "RAW", nullptr};
  if (printer == nullptr || !SpoolerStartDocument(printer, 1, &info)) {
    if (printer != nullptr) SpoolerClosePrinter(printer);
    inspection->status = kStatusPrinter;
    return 0;
  }
  int written = WriteJob(&printer, file, &inspection->sections, JobSendChoices(state), state,
                         &inspection->status);
  SpoolerClosePrinter(printer);
  ReleaseBlockBuffer(state);
  if (!written) {
    inspection->where_known = false;  // the records were read; the writing failed
    return 0;
  }
  inspection->bytes_sent = counting.bytes;
  inspection->reached = InspectStep::kDone;
  return 1;
}

}  // namespace

bool IsPassThrough(const JobSettings& settings) { return (settings.s >> 8) != 0; }

uint64_t BodyLength(const JobInspection& inspection) {
  const SpoolSections& sections = inspection.sections;
  if (sections.body_start == kNotSet) return 0;
  if (sections.trailer_start != kNotSet && sections.trailer_start > sections.body_start) {
    return sections.trailer_start - sections.body_start;
  }
  return inspection.file_size > sections.body_start ? inspection.file_size - sections.body_start
                                                    : 0;
}

int InspectJob(const char* path, const HeadListener* listener, JobInspection* inspection) {
  // The inspection's own send state: the page table alone holds 5000 pages.
  std::unique_ptr<SendState> state(new (std::nothrow) SendState);
  if (!state) {
    inspection->reached = InspectStep::kOpen;
    inspection->status = kStatusMemory;
    return 0;
  }
  uint32_t open_error = 0;
  SpoolFile* file = OpenSpoolFileUnlocked(path, &open_error);
  if (file == nullptr) {
    inspection->reached = InspectStep::kOpen;
    inspection->status = kStatusOpenFile;
    return 0;
  }
  HeadWatch watch;
  watch.inspection = inspection;
  watch.listener = listener;
  watch.file = file;
  state->visitor = {WatchHead, &watch};
  state->failure_watch = {NoteFormatFailure, inspection};
  int result = TraceJobReading(file, state.get(), inspection, &watch);
  state->visitor = RecordVisitor{};
  state->failure_watch = FormatFailureWatch{};
  if (result) result = MeasureSentBytes(file, state.get(), inspection);
  CloseSpoolFile(file);
  return result;
}
