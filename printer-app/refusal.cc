// SPDX-License-Identifier: Apache-2.0
#include "printer-app/refusal.h"

#include <string.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "printer-app/spool_type.h"

namespace {

// The formats that every printer lists whatever the driver, which the
// application's own filters refuse.
constexpr const char* kListedFormats[] = {"application/octet-stream", "image/png", "image/jpeg"};
constexpr char kUntyped[] = "application/octet-stream";

bool RefuseByFilter(pappl_job_t* job, pappl_device_t*, void*) { return RefuseJobDocument(job); }

// A job that PAPPL aborted without a message, waiting for it.
struct PendingMessage {
  pappl_system_t* system;
  int printer_id;
  int job_id;
};

// The jobs waiting for their message, and the thread that gives it. They
// are never destroyed: the thread waits on them until the process ends,
// and destroying a condition that a thread waits on blocks the exit.
struct PendingMessages {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<PendingMessage> jobs;
  bool worker_started = false;
};
PendingMessages* const g_pending = new PendingMessages;

// Gives each noted job its message, once PAPPL has let go of it: the
// message setter waits for the job's lock.
void GiveMessages() {
  for (;;) {
    PendingMessage next;
    {
      std::unique_lock<std::mutex> lock(g_pending->lock);
      g_pending->ready.wait(lock, [] { return !g_pending->jobs.empty(); });
      next = g_pending->jobs.front();
      g_pending->jobs.pop_front();
    }
    pappl_printer_t* printer =
        papplSystemFindPrinter(next.system, nullptr, next.printer_id, nullptr);
    pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, next.job_id) : nullptr;
    if (job != nullptr && papplJobGetMessage(job) == nullptr) RefuseJobDocument(job);
  }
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
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

void AddRefusalFilters(pappl_system_t* system) {
  for (const char* format : kListedFormats) {
    papplSystemAddMIMEFilter(system, format, kSpoolFileType, RefuseByFilter, nullptr);
  }
}

void NoteJobEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                  pappl_event_t event, void*) {
  // Only what reads without the job's lock is used here: PAPPL holds it.
  if (event != PAPPL_EVENT_JOB_COMPLETED || job == nullptr || printer == nullptr) return;
  if (papplJobGetState(job) != IPP_JSTATE_ABORTED || papplJobGetMessage(job) != nullptr) return;
  const char* format = papplJobGetFormat(job);
  if (format != nullptr && strcmp(format, kSpoolFileType) == 0) return;
  std::lock_guard<std::mutex> lock(g_pending->lock);
  g_pending->jobs.push_back({system, papplPrinterGetID(printer), papplJobGetID(job)});
  if (!g_pending->worker_started) {
    std::thread(GiveMessages).detach();
    g_pending->worker_started = true;
  }
  g_pending->ready.notify_one();
}
