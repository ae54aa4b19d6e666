// SPDX-License-Identifier: Apache-2.0
#include "printer-app/queue_order.h"

#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "printer-app/after_event.h"

namespace {

// A printer that has just finished a job is left alone by the sweep for
// this long: PAPPL looks for the next job itself once it has let go of the
// printer, and a release at the same moment could start one job twice.
constexpr auto kQuietTime = std::chrono::seconds(1);

// What a look over a printer's active jobs found.
struct QueueLook {
  int job_id = 0;              // the job asked about, or 0
  bool older_in_line = false;  // a job older than it waits or prints
  int pending = 0;             // jobs pending, not held
  int printing = 0;            // jobs printing or stopped
  int oldest_held = 0;         // the oldest job held for its turn with its
                               // document, or 0
  bool user_hold = false;      // the job asked about is held by its user
  bool started = false;        // the job asked about prints or has ended
};

// When each printer (by its id) last finished a job.
std::mutex g_finished_lock;
std::map<int, std::chrono::steady_clock::time_point> g_finished;

// Whether JOB is held by the application for its turn.
bool IsHeldForTurn(pappl_job_t* job) {
  if (papplJobGetState(job) != IPP_JSTATE_HELD) return false;
  ipp_attribute_t* until = papplJobGetAttribute(job, "job-hold-until");
  const char* keyword = until != nullptr ? ippGetString(until, 0, nullptr) : nullptr;
  return keyword != nullptr && strcmp(keyword, kQueueHold) == 0;
}

// Notes one active job in the look DATA. The printer is locked: nothing is
// changed here.
void LookAtJob(pappl_job_t* job, void* data) {
  QueueLook* look = static_cast<QueueLook*>(data);
  int id = papplJobGetID(job);
  ipp_jstate_t state = papplJobGetState(job);
  bool held_for_turn = IsHeldForTurn(job);
  bool printing = state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
  if (id == look->job_id) {
    look->started = state >= IPP_JSTATE_PROCESSING;
    look->user_hold =
        !held_for_turn && (papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED) != 0;
    return;
  }
  bool in_line = state == IPP_JSTATE_PENDING || printing || held_for_turn;
  if (in_line && look->job_id != 0 && id < look->job_id) look->older_in_line = true;
  if (state == IPP_JSTATE_PENDING) look->pending++;
  if (printing) look->printing++;
  // A job whose document has not come yet (Create-Job before its
  // Send-Document) cannot print: it is passed over until it has one.
  if (held_for_turn && papplJobGetFilename(job) != nullptr &&
      (look->oldest_held == 0 || id < look->oldest_held)) {
    look->oldest_held = id;
  }
}

QueueLook LookAtQueue(pappl_printer_t* printer, int job_id) {
  QueueLook look;
  look.job_id = job_id;
  papplPrinterIterateActiveJobs(printer, LookAtJob, &look, 1, 0);
  return look;
}

// Releases the job JOB_ID of PRINTER.
void Release(pappl_printer_t* printer, int job_id) {
  pappl_job_t* job = papplPrinterFindJob(printer, job_id);
  if (job != nullptr) papplJobRelease(job, nullptr);
}

// Holds the new job JOB_ID when an older job of the printer is in line.
void WaitForTurn(pappl_system_t* system, int printer_id, int job_id) {
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
  if (printer == nullptr) return;
  QueueLook look = LookAtQueue(printer, job_id);
  if (look.started || look.user_hold || !look.older_in_line) return;
  pappl_job_t* job = papplPrinterFindJob(printer, job_id);
  if (job == nullptr) return;
  // PAPPL lists no job-hold-until-specified among a job's reasons, and a
  // held job with no other reason answers without job-state-reasons: the
  // job is job-queued first, so that no answer lacks them.
  papplJobSetReasons(job, PAPPL_JREASON_JOB_QUEUED, PAPPL_JREASON_NONE);
  if (!papplJobHold(job, nullptr, kQueueHold, 0)) {
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_JOB_QUEUED);
  }
}

// Releases the printer's oldest job held for its turn when the printer has
// been idle, with no job pending, since it last finished one.
void ReleaseOnIdlePrinter(pappl_system_t* system, int printer_id) {
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
  if (printer == nullptr || papplPrinterGetState(printer) != IPP_PSTATE_IDLE) return;
  {
    std::lock_guard<std::mutex> lock(g_finished_lock);
    auto finished = g_finished.find(printer_id);
    if (finished != g_finished.end() &&
        std::chrono::steady_clock::now() - finished->second < kQuietTime) {
      return;
    }
  }
  QueueLook look = LookAtQueue(printer, 0);
  if (look.pending > 0 || look.printing > 0 || look.oldest_held == 0) return;
  Release(printer, look.oldest_held);
}

// Takes job-queued from the ended job JOB_ID; one cancelled while it was
// held keeps job-hold-until-specified, which PAPPL does not list, and is
// given job-canceled-by-user, so that it has a reason to show.
void EndWait(pappl_system_t* system, int printer_id, int job_id) {
  pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
  pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, job_id) : nullptr;
  if (job == nullptr) return;
  pappl_jreason_t add = papplJobGetState(job) == IPP_JSTATE_CANCELED
                            ? PAPPL_JREASON_JOB_CANCELED_BY_USER
                            : PAPPL_JREASON_NONE;
  papplJobSetReasons(job, add, PAPPL_JREASON_JOB_QUEUED);
}

void CollectPrinter(pappl_printer_t* printer, void* data) {
  static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
}

}  // namespace

void NoteQueueEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                    pappl_event_t event) {
  if (printer == nullptr) return;
  int printer_id = papplPrinterGetID(printer);
  if ((event & PAPPL_EVENT_JOB_CREATED) && job != nullptr) {
    int job_id = papplJobGetID(job);
    RunAfterEvent([=] { WaitForTurn(system, printer_id, job_id); });
  }
  if (event & PAPPL_EVENT_JOB_COMPLETED) {
    std::lock_guard<std::mutex> lock(g_finished_lock);
    g_finished[printer_id] = std::chrono::steady_clock::now();
  }
  // A job cancelled while it waited has waited its last.
  if ((event & PAPPL_EVENT_JOB_COMPLETED) && job != nullptr &&
      (papplJobGetReasons(job) & PAPPL_JREASON_JOB_QUEUED)) {
    int job_id = papplJobGetID(job);
    RunAfterEvent([=] { EndWait(system, printer_id, job_id); });
  }
}

void LetNextJobIn(pappl_job_t* job) {
  // The job waits no longer.
  if (papplJobGetReasons(job) & PAPPL_JREASON_JOB_QUEUED) {
    papplJobSetReasons(job, PAPPL_JREASON_NONE, PAPPL_JREASON_JOB_QUEUED);
  }
  pappl_printer_t* printer = papplJobGetPrinter(job);
  QueueLook look = LookAtQueue(printer, 0);
  if (look.pending > 0 || look.oldest_held == 0) return;
  Release(printer, look.oldest_held);
}

void ReleaseWaitingJobs(pappl_system_t* system) {
  std::vector<int> printers;
  papplSystemIteratePrinters(system, CollectPrinter, &printers);
  for (int printer_id : printers) ReleaseOnIdlePrinter(system, printer_id);
}
