// SPDX-License-Identifier: Apache-2.0
#include "printer-app/spool_job.h"

#include <string.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/language.h"
#include "platform/posix/pappl_printer.h"
#include "platform/spool_file.h"
#include "printer-app/queue_order.h"
#include "printer-app/spool_driver.h"
#include "sender/printer_channel.h"
#include "sender/send_entry.h"
#include "shared/error_message.h"
#include "stream/send_state.h"

namespace {

// One job's send: its own send state, fresh for it, so that jobs on
// several printers are sent at the same time and none carries anything
// from the jobs before it; and the last reason reported for it.
struct JobSend {
  SendState state;
  pappl_job_t* job = nullptr;
  std::string path;
  std::string reason;
};

// A job sent already: its id, whether it was sent whole, and the pages it
// was to print.
struct SentJob {
  int id = 0;
  bool sent = false;
  int impressions = 0;
};

// What the printer application keeps of one printer's sends. PAPPL 1.3.1
// may start a printer's job on two threads at once, or two of its jobs at
// once, when jobs arrive together (it starts a job's thread before the job
// counts as processing); the second start of a job may also come after the
// first has ended and PAPPL has removed the document. The sends of one
// printer take turns, and a job that was sent already is not sent again:
// its second start ends as the first did. Printers never wait for each
// other.
struct PrinterSends {
  std::mutex turn;           // held while one of the printer's jobs is sent
  std::deque<SentJob> done;  // the last jobs sent
};
constexpr size_t kJobsKept = 256;

std::mutex g_printers_lock;  // guards g_printers itself, held only to look up
std::map<int, PrinterSends> g_printers;

// The sends of PRINTER_ID.
PrinterSends* SendsOfPrinter(int printer_id) {
  std::lock_guard<std::mutex> lock(g_printers_lock);
  return &g_printers[printer_id];
}

// Keeps the last reason reported, without the server's own path of the
// spool file that the reason may begin with.
void NoteReason(void* context, const char* detail) {
  JobSend* send = static_cast<JobSend*>(context);
  std::string reason = detail;
  std::string path_prefix = send->path + ": ";
  if (reason.rfind(path_prefix, 0) == 0) reason.erase(0, path_prefix.size());
  send->reason = reason;
}

// Tells the job how many pages it will print, and each page sent whole.
void SetPagesChosen(void* context, uint32_t pages) {
  papplJobSetImpressions(static_cast<JobSend*>(context)->job, static_cast<int>(pages));
}
void CountPageSent(void* context, uint32_t) {
  papplJobSetImpressionsCompleted(static_cast<JobSend*>(context)->job, 1);
}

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
// reported for SEND when there was one.
std::string StatusMessage(StatusCode status, const JobSend* send) {
  std::string message = ErrorMessageTextIn(status, kLanguageEnglish);
  if (send != nullptr && !send->reason.empty()) message += " (" + send->reason + ")";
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

// Sends the spool file of JOB to DEVICE as REQUEST asks, with SEND's own
// state. Returns true when it was sent whole; otherwise the job's message
// is set, unless it was cancelled.
bool SendJob(pappl_job_t* job, pappl_device_t* device, const SendRequest& request, JobSend* send) {
  StatusCode status = kStatusNone;
  PrinterChannel printer = nullptr;
  if (!OpenPapplPrinter(job, device, &printer)) {
    return FailJob(job, StatusMessage(kStatusPrinter, send), false);
  }
  SpoolerDocInfo info = {papplJobGetName(job), nullptr, "RAW", nullptr};
  if (!SpoolerStartDocument(printer, 1, &info)) {
    ClosePrinter(&printer);
    return FailJob(job, StatusMessage(kStatusDocument, send), false);
  }

  // The job is read whole and the request weighed against it before the
  // first byte goes to the device.
  SendResult result;
  int sent = SendRequestedJob(send->path.c_str(), &printer, request, JobEnd::kByFamily,
                              &send->state, &result, &status);
  if (printer != nullptr) ClosePrinter(&printer);
  if (sent) return true;
  if (!result.opened) return FailJob(job, StatusMessage(kStatusOpenFile, send), false);
  if (status == kStatusRequestRefused) return FailJob(job, result.refusal, false);
  // A job that could not be read whole is not a sound spool file.
  if (!result.read) return FailJob(job, StatusMessage(status, send), true);
  if (papplJobIsCanceled(job)) return false;
  return FailJob(job, StatusMessage(status, send), false);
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

  // One of the printer's jobs at a time, each once (PrinterSends). The
  // record of jobs sent is read and written only during the printer's turn.
  pappl_printer_t* server_printer = papplJobGetPrinter(job);
  PrinterSends* sends =
      SendsOfPrinter(server_printer != nullptr ? papplPrinterGetID(server_printer) : 0);
  std::lock_guard<std::mutex> turn(sends->turn);
  int job_id = papplJobGetID(job);
  for (const SentJob& done : sends->done) {
    if (done.id != job_id) continue;
    // PAPPL set the job's pages to one for the second start, and counts
    // one more page again when it succeeds.
    papplJobSetImpressions(job, done.impressions);
    if (done.sent) papplJobSetImpressionsCompleted(job, -1);
    return done.sent;
  }
  // PAPPL may start a job that a cancel has just ended and whose document
  // it has removed.
  const char* filename = papplJobGetFilename(job);
  if (filename == nullptr) {
    return FailJob(job, "The job was cancelled before it printed: its document is gone.", false);
  }
  SendRequest request;
  std::string error;
  if (!ReadJobRequest(options->copies, options->num_vendor, options->vendor, &request, &error)) {
    return FailJob(job, error, false);
  }

  // The send state is large (the page table holds 5000 pages): each job's
  // is on the heap.
  std::unique_ptr<JobSend> send(new (std::nothrow) JobSend);
  if (!send) return FailJob(job, StatusMessage(kStatusMemory, nullptr), false);
  send->job = job;
  send->path = filename;
  send->state.report_sink = {NoteReason, send.get()};
  send->state.send_watch = {SetPagesChosen, CountPageSent, send.get()};
  bool sent = SendJob(job, device, request, send.get());
  sends->done.push_back({job_id, sent, papplJobGetImpressions(job)});
  if (sends->done.size() > kJobsKept) sends->done.pop_front();

  // PAPPL counts one more page of its own for a job that succeeds.
  if (sent) papplJobSetImpressionsCompleted(job, -1);
  return sent;
}
