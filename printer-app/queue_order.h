// SPDX-License-Identifier: Apache-2.0
// A printer's queued jobs print in the order they came. PAPPL 1.3.1 keeps a
// printer's active jobs newest first and starts the first pending one, so
// five jobs queued on a paused printer would print 5, 4, 3, 2, 1. The
// application therefore holds each job that arrives while an older one of
// the same printer still waits or prints (job-hold-until is then
// kQueueHold). When a job starts printing, the oldest held one is released:
// it is then the one pending job, which PAPPL starts when the printing one
// ends. A release is made while another job prints because PAPPL starts a
// job only from a printer that prints nothing, and a release on an idle
// printer can meet PAPPL's own look for the next job and start one job
// twice; a sweep every few seconds releases the next job of a printer that
// has stayed idle (after a job that PAPPL aborted itself, or a restart).
//
// A held job also has the reason job-queued until it starts printing.
// A job the user holds (job-hold-until of its own) is left alone. The hold
// is the job's own attribute, so the jobs keep their turn across a restart
// of the server.
#pragma once

#include <pappl/pappl.h>

inline constexpr char kQueueHold[] = "zedron-after-older-jobs";

// Looks at EVENT of PAPPL's for the queue's order; the work is done after
// the event (printer-app/after_event.h).
void NoteQueueEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                    pappl_event_t event);
// Called as JOB starts printing: releases the next job of its printer.
void LetNextJobIn(pappl_job_t* job);
// The sweep: releases the next job of each of SYSTEM's printers that has
// stayed idle.
void ReleaseWaitingJobs(pappl_system_t* system);
