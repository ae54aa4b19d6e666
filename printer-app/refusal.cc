// SPDX-License-Identifier: Apache-2.0
#include "printer-app/refusal.h"

#include <string.h>

#include <vector>

#include "printer-app/after_event.h"
#include "printer-app/queue_order.h"
#include "printer-app/spool_type.h"

namespace {

// The formats that every printer lists whatever the driver, which the
// application's own filters refuse.
constexpr const char* kListedFormats[] = {"application/octet-stream", "image/png", "image/jpeg"};
constexpr char kUntyped[] = "application/octet-stream";

bool RefuseByFilter(pappl_job_t* job, pappl_device_t*, void*) {
  LetNextJobIn(job);
  return RefuseJobDocument(job);
}

// Gives the job JOB_ID of the printer PRINTER_ID its message, unless it
// has one; the message setter waits for the job's lock.
void GiveMessage(pappl_system_t* system, int printer_id, int job_id) {
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
  pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, job_id) : nullptr;
  if (job != nullptr && papplJobGetMessage(job) == nullptr) RefuseJobDocument(job);
}

// A job that ended aborted, without a message, before it ever printed.
struct LostJob {
  int job_id;
  bool stored;  // its document had reached the spool folder
};

void CollectLostJob(pappl_job_t* job, void* data) {
  if (papplJobGetState(job) != IPP_JSTATE_ABORTED || papplJobGetMessage(job) != nullptr ||
      papplJobGetTimeProcessed(job) != 0) {
    return;
  }
  static_cast<std::vector<LostJob>*>(data)->push_back(
      {papplJobGetID(job), papplJobGetFilename(job) != nullptr});
}

void CollectPrinterId(pappl_printer_t* printer, void* data) {
  static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
}

}  // namespace

std::string RefusalMessage(const char* format) {
  std::string type = format != nullptr ? format : kUntyped;
  if (type == kUntyped) type += " (data of no type that the printer knows)";
  return std::string("The printer prints only zedron spool files (") + kSpoolFileType +
         "); a document of type " + type + " cannot be printed.";
}

bool RefuseJobDocument(pappl_job_t* job) {
  papplJobSetMessage(job, "%s", RefusalMessage(papplJobGetFormat(job)).c_str());
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_JOB_QUEUED);
  return false;
}

void AddRefusalFilters(pappl_system_t* system) {
  for (const char* format : kListedFormats) {
    papplSystemAddMIMEFilter(system, format, kSpoolFileType, RefuseByFilter, nullptr);
  }
}

void NoteAbortedJob(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                    pappl_event_t event) {
  // Only what reads without the job's lock is used here: PAPPL holds it.
  if (!(event & PAPPL_EVENT_JOB_COMPLETED) || job == nullptr || printer == nullptr) return;
  if (papplJobGetState(job) != IPP_JSTATE_ABORTED || papplJobGetMessage(job) != nullptr) return;
  const char* format = papplJobGetFormat(job);
  if (format != nullptr && strcmp(format, kSpoolFileType) == 0) return;
  int printer_id = papplPrinterGetID(printer);
  int job_id = papplJobGetID(job);
  RunAfterEvent([=] { GiveMessage(system, printer_id, job_id); });
}

void ExplainLostDocuments(pappl_system_t* system) {
  std::vector<int> printers;
  papplSystemIteratePrinters(system, CollectPrinterId, &printers);
  for (int printer_id : printers) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
    if (printer == nullptr) continue;
    std::vector<LostJob> lost;
    papplPrinterIterateCompletedJobs(printer, CollectLostJob, &lost, 1, 0);
    for (const LostJob& entry : lost) {
      pappl_job_t* job = papplPrinterFindJob(printer, entry.job_id);
      if (job == nullptr || papplJobGetMessage(job) != nullptr) continue;
      const char* format = papplJobGetFormat(job);
      if (format != nullptr &&
          (strcmp(format, "image/pwg-raster") == 0 || strcmp(format, "image/urf") == 0)) {
        // PAPPL refuses a raster job while the printer prints another.
        RefuseJobDocument(job);
      } else if (entry.stored) {
        papplJobSetMessage(job,
                           "The job's document was gone from the server's spool folder when "
                           "the server started: nothing was printed.");
      } else {
        papplJobSetMessage(job,
                           "The server could not store the document in its spool folder "
                           "(the folder is full or cannot be written), or did not receive it "
                           "whole: nothing was printed; the server's log says which.");
      }
    }
  }
}
