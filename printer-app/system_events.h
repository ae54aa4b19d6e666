// SPDX-License-Identifier: Apache-2.0
// The system's event callback: the refused jobs' messages (printer-app/
// refusal.h) and the queue's order (printer-app/queue_order.h) look at each
// event; what they change is changed after it (printer-app/after_event.h).
#pragma once

#include <pappl/pappl.h>

void NoteSystemEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                     pappl_event_t event, void* data);
// Starts the sweep of SYSTEM's printers and jobs, every few seconds: the
// next job of an idle printer is released, and jobs that PAPPL aborted
// before they printed get a message.
void StartSweep(pappl_system_t* system);
