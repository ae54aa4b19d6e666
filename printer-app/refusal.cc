// SPDX-License-Identifier: Apache-2.0
#include "printer-app/refusal.h"

#include <string.h>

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
