// SPDX-License-Identifier: Apache-2.0
#include "printer-app/system_events.h"

#include "printer-app/after_event.h"
#include "printer-app/queue_order.h"
#include "printer-app/refusal.h"

// Both get each event unfiltered, the aborted-job note first.
void NoteSystemEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                     pappl_event_t event, void*) {
  NoteAbortedJob(system, printer, job, event);
  NoteQueueEvent(system, printer, job, event);
}

void StartSweep(pappl_system_t* system) {
  // The sweep keeps a plain copy of the pointer, so the system must outlive it.
  SetSweep([system] {
    ReleaseWaitingJobs(system);
    ExplainLostDocuments(system);
  });
}
