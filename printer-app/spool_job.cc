// SPDX-License-Identifier: Apache-2.0
#include "printer-app/spool_job.h"

#include <string.h>

#include <mutex>
#include <vector>

#include "launcher/error_message.h"
#include "platform/failure_report.h"
#include "platform/language.h"
#include "platform/posix/pappl_printer.h"
#include "platform/spool_file.h"
#include "printer-app/queue_order.h"
#include "printer-app/spool_driver.h"
#include "sender/job_writer.h"
#include "sender/page_sequencer.h"
#include "sender/printer_channel.h"
#include "sender/send_entry.h"
#include "stream/page_table.h"

namespace {

// One send at a time across the server: the send code's records
// (g_job_settings, g_page_table, the block buffer) are the process's.
std::mutex g_send_lock;
// The job being sent and the last reason reported for it; only read and
// written while g_send_lock is held.
pappl_job_t* g_sending_job = nullptr;
std::string g_sending_path;
std::string g_reason;

// Keeps the last reason reported, without the server's own path of the
// spool file that the reason may begin with.
void NoteReason(const char* detail) {
  std::string reason = detail;
  std::string path_prefix = g_sending_path + ": ";
  if (reason.rfind(path_prefix, 0) == 0) reason.erase(0, path_prefix.size());
  g_reason = reason;
}

// Counts one page sent whole on the job being sent.
void CountPageSent(uint32_t) { papplJobSetImpressionsCompleted(g_sending_job, 1); }

// Ends JOB with MESSAGE; a document that is not a sound spool file also
// gets document-format-error. Returns false, the print callback's failure.
bool FailJob(pappl_job_t* job, const std::string& message, bool format_error) {
  papplJobSetMessage(job, "%s", message.c_str());
  if (format_error) {
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  }
  return false;
}

// The job's message for STATUS: the system's English text, and the reason
// when one was reported.
std::string StatusMessage(StatusCode status) {
  std::string message = ErrorMessageTextIn(status, kLanguageEnglish);
  if (!g_reason.empty()) message += " (" + g_reason + ")";
  return message;
}

// Whether VALUE is the default that leaves the choice to the job.
bool IsJobsOwn(const char* value) { return value[0] == '\0' || strcmp(value, kJobsOwnChoice) == 0; }

// Reads a choice between two keywords: *GIVEN and *SECOND set unless VALUE
// leaves it to the job. Returns 1, or 0 when VALUE is neither.
int ReadChoice(const char* value, const char* first, const char* second, bool* given,
               bool* is_second) {
  if (IsJobsOwn(value)) return 1;
  if (strcmp(value, first) != 0 && strcmp(value, second) != 0) return 0;
  *given = true;
  *is_second = strcmp(value, second) == 0;
  return 1;
}

// Sends the spool file of JOB to DEVICE as REQUEST asks. Returns true when
// it was sent whole; otherwise the job's message is set, unless it was
// cancelled.
bool SendSpoolFile(pappl_job_t* job, pappl_device_t* device, const SendRequest& request) {
  StatusCode status = kStatusNone;
  PrinterChannel printer = nullptr;
  if (!OpenPapplPrinter(job, device, &printer)) {
    return FailJob(job, StatusMessage(kStatusPrinter), false);
  }
  SpoolerDocInfo info = {papplJobGetName(job), nullptr, "RAW", nullptr};
  if (!SpoolerStartDocument(printer, 1, &info)) {
    ClosePrinter(&printer);
    return FailJob(job, StatusMessage(kStatusDocument), false);
  }
  uint32_t open_error = 0;
  SpoolFile* file = OpenSpoolFile(papplJobGetFilename(job), &open_error);
  if (file == nullptr) {
    ClosePrinter(&printer);
    return FailJob(job, StatusMessage(kStatusOpenFile), false);
  }

  // The job is read whole and the request weighed against it before the
  // first byte goes to the device.
  EmptyPageTable();
  SpoolSections sections;
  SendChoices choices;
  std::vector<uint16_t> pages;
  std::string refusal;
  if (!ReadJob(file, &sections, &status)) {
    CloseJob(file, &printer, false);
    ClosePrinter(&printer);
    return FailJob(job, StatusMessage(status), true);
  }
  if (!ChooseSends(request, &choices, &pages, &refusal)) {
    CloseJob(file, &printer, false);
    ClosePrinter(&printer);
    return FailJob(job, refusal, false);
  }
  if (!JobPassesThrough()) {
    uint32_t sheets = choices.pages != nullptr ? choices.page_count : g_page_table.count;
    papplJobSetImpressions(job, static_cast<int>(sheets * choices.copies));
  }
  int sent = WriteAndCloseJob(file, &sections, &printer, choices, &status);
  if (printer != nullptr) ClosePrinter(&printer);
  if (sent) return true;
  if (papplJobIsCanceled(job)) return false;
  return FailJob(job, StatusMessage(status), false);
}

}  // namespace

int ReadJobRequest(int copies, int num_vendor, const cups_option_t* vendor, SendRequest* request,
                   std::string* error) {
  SendRequest read;
  read.copies = copies > 0 ? static_cast<uint32_t>(copies) : 1;
  for (int i = 0; i < num_vendor; i++) {
    const char* name = vendor[i].name;
    const char* value = vendor[i].value != nullptr ? vendor[i].value : "";
    int understood = 1;
    if (strcmp(name, kCollateAttribute) == 0) {
      understood = ReadChoice(value, "false", "true", &read.collate_given, &read.collate);
    } else if (strcmp(name, kOrderAttribute) == 0) {
      understood = ReadChoice(value, "normal", "reverse", &read.order_given, &read.reverse);
    } else if (strcmp(name, kRangesAttribute) == 0 && strcmp(value, kEveryPage) != 0) {
      understood = ReadPageRanges(value, &read.ranges);
      read.ranges_given = understood == 1;
    }
    if (!understood) {
      *error = std::string(name) + "=" + value + " is not understood: the job is not printed.";
      return 0;
    }
  }
  *request = std::move(read);
  return 1;
}

bool PrintSpoolJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  LetNextJobIn(job);
  // PAPPL may start a job that a cancel has just ended and whose document
  // it has removed.
  if (papplJobGetFilename(job) == nullptr) {
    return FailJob(job, "The job was cancelled before it printed: its document is gone.", false);
  }
  SendRequest request;
  std::string error;
  if (!ReadJobRequest(options->copies, options->num_vendor, options->vendor, &request, &error)) {
    return FailJob(job, error, false);
  }

  std::lock_guard<std::mutex> lock(g_send_lock);
  g_sending_job = job;
  g_sending_path = papplJobGetFilename(job);
  g_reason.clear();
  SetFailureReportSink(NoteReason);
  g_page_sequencer_control.page_sent = CountPageSent;
  bool sent = SendSpoolFile(job, device, request);
  g_page_sequencer_control.page_sent = nullptr;
  SetFailureReportSink(nullptr);
  g_sending_job = nullptr;

  // PAPPL counts one more page of its own for a job that succeeds.
  if (sent) papplJobSetImpressionsCompleted(job, -1);
  return sent;
}
