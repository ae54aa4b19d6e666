// SPDX-License-Identifier: Apache-2.0
#include "sender/send_entry.h"

#include <string>
#include <vector>

#include "platform/failure_report.h"
#include "platform/message_box.h"
#include "platform/platform_family.h"
#include "platform/text_conversion.h"
#include "sender/block_buffer.h"
#include "sender/job_writer.h"
#include "sender/send_progress.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/sections.h"

namespace {

constexpr char kKeepNotice[] = "This file isn't deleted.";
constexpr char kNtCaption[] = "Delvorak.dll";
constexpr char kOlderCaption[] = "ZEDRON.exe";
// "ファイルハンドル開放に失敗しました" in code page 932.
constexpr char kCloseFailedCaption[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x6E\x83\x93\x83\x68\x83\x8B\x8A\x4A"
    "\x95\xFA\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// Tells the user that the spool file PATH stays where it is.
void ShowKeepNotice(const char* path) {
  std::string text = path;
  text += '\n';
  text += kKeepNotice;
  bool nt = QueryPlatformFamily() == PlatformFamily::kNt;
  ShowMessageBox(text.c_str(), nt ? kNtCaption : kOlderCaption);
}

// Hands a failure report's detail to the send state's sink.
void NoteReport(void* context, const char* detail) {
  const FailureReportSink* sink = static_cast<const FailureReportSink*>(context);
  sink->note(sink->context, detail);
}

// Reads the opened spool file FILE and sends it as REQUEST asks: the body
// of SendRequestedJob once the file is open.
int SendOpenedJob(SpoolFile* file, PrinterChannel* printer, const SendRequest& request, JobEnd end,
                  SendState* state, SendResult* result, StatusCode* status) {
  // The progress line, when the program shows one, starts with the send.
  bool progress = state->progress != nullptr && StartSendProgress(state->progress);
  SpoolSections sections;
  if (!ReadJob(file, &sections, state, status)) {
    CloseJob(file, printer, false, state, end);
    return 0;
  }
  result->read = true;
  SendChoices choices;
  std::vector<uint16_t> pages;
  if (!ChooseSends(request, state, &choices, &pages, &result->refusal)) {
    CloseJob(file, printer, false, state, end);
    *status = kStatusRequestRefused;
    return 0;
  }
  const SendWatch& watch = state->send_watch;
  if (watch.pages_chosen != nullptr && !JobPassesThrough(state)) {
    uint32_t sheets = choices.pages != nullptr ? choices.page_count : state->pages.count;
    watch.pages_chosen(watch.context, sheets * choices.copies);
  }
  if (progress) MeasureJob(file, &sections, choices, state);
  return WriteAndCloseJob(file, &sections, printer, choices, state, status, end);
}

}  // namespace

int ReadJob(SpoolFile* file, SpoolSections* sections, SendState* state, StatusCode* status) {
  sections->size = kSpoolSectionsSize;
  return LocateSections(file, sections, state, status) &&
         ParseJobSettings(file, sections, state, status) &&
         ScanPages(file, sections, state, status);
}

int CloseJob(SpoolFile* file, PrinterChannel* printer, bool job_sent, SendState* state,
             JobEnd end) {
  // On the older family the job's page, document and printer end here; on
  // the NT family no page was started, and the document and printer end here
  // only when the send is to complete the job. A job that failed is
  // abandoned rather than completed, so that the print system never prints
  // half a job.
  int completed = 1;
  bool older = QueryPlatformFamily() == PlatformFamily::kOlder;
  if (older) EndPagePrinter(printer);
  if (older || end == JobEnd::kComplete) {
    completed = job_sent ? EndDocPrinter(printer) : AbortDocPrinter(printer);
    ClosePrinter(printer);
  }
  if (!CloseSpoolFile(file)) {
    std::string caption = Cp932ToLocale(kCloseFailedCaption);
    ShowMessageBox("", caption.c_str());
  }
  ReleaseBlockBuffer(state);
  return completed;
}

int WriteAndCloseJob(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
                     const SendChoices& choices, SendState* state, StatusCode* status, JobEnd end) {
  bool sent = WriteJob(printer, file, sections, choices, state, status) == 1;
  if (state->progress != nullptr) EndSendProgress(state->progress);
  if (!CloseJob(file, printer, sent, state, end) && sent) {
    // The print system did not take the job that was written whole.
    *status = kStatusPrinter;
    sent = false;
  }
  return sent ? 1 : 0;
}

int SendRequestedJob(const char* path, PrinterChannel* printer, const SendRequest& request,
                     JobEnd end, SendState* state, SendResult* result, StatusCode* status) {
  // The reports made on this thread during the send also go to the state's
  // sink, if it has one.
  FailureReportSink sink = state->report_sink;
  if (sink.note != nullptr) SetFailureReportSink(NoteReport, &sink);
  EmptyPageTable(&state->pages);
  *result = SendResult{};
  uint32_t open_error = 0;
  SpoolFile* file = OpenSpoolFile(path, &open_error);
  int sent = 0;
  if (file == nullptr) {
    *status = kStatusOpenFile;
  } else {
    result->opened = true;
    sent = SendOpenedJob(file, printer, request, end, state, result, status);
  }
  if (sink.note != nullptr) SetFailureReportSink(nullptr, nullptr);
  return sent;
}

int DeleteSpoolFile(const char* path, StatusCode* status) {
  uint32_t error = 0;
  if (DeleteFileByPath(path, &error)) return 1;
  if (error == kErrorFileNotFound) *status = kStatusArguments;
  if (error == kErrorAccessDenied || error == kErrorReadFault) *status = kStatusFile;
  return 0;
}

int SendAndDeleteSpoolFile(const char* path, PrinterChannel* printer, const SendOptions* options,
                           JobEnd end, SendState* state, bool* printed, StatusCode* status) {
  *printed = false;
  if (status == nullptr) return 0;
  if (path == nullptr || options == nullptr) {
    *status = kStatusOpenFile;
    return 0;
  }
  if (printer == nullptr || *printer == nullptr) {
    *status = kStatusPrinter;
    return 0;
  }
  bool delete_after = options->delete_after == 1;

  EmptyPageTable(&state->pages);
  if (!delete_after) ShowKeepNotice(path);

  // A spool file that cannot be opened is deleted all the same when asked;
  // a failed deletion tells its own cause instead.
  StatusCode caller_status = *status;
  SendResult result;
  bool sent = SendRequestedJob(path, printer, SendRequest{}, end, state, &result, status) == 1;
  if (!result.opened) {
    *status = caller_status;
    if (!delete_after || DeleteSpoolFile(path, status)) *status = kStatusOpenFile;
    return 0;
  }
  *printed = sent;
  // A send that a signal ended keeps the spool file, whatever the choice,
  // and fails as a refused write does.
  if (!sent && SpoolerInterrupted()) {
    *status = kStatusPrinter;
    return 0;
  }
  if (!delete_after) return sent ? 1 : 0;
  int deleted = DeleteSpoolFile(path, status);
  return sent && deleted ? 1 : 0;
}
