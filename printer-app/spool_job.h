// SPDX-License-Identifier: Apache-2.0
// Printing one spool file on the printer application: the job goes through
// the same send as zedron and the CUPS filter (SendRequestedJob) into a
// printer whose writes go to the job's device (platform/posix/
// pappl_printer.h). The job is read whole, its pages found and its request
// weighed before the first byte goes to the device, so a damaged spool file
// sends nothing.
//
// PAPPL runs one job thread per printer; each job sends with a send state of
// its own, fresh for it, so that printers print at the same time, a device
// that is slow or takes no data holds up only its own printer, and a job
// prints exactly the bytes that the CUPS filter prints for it, whatever the
// server printed before. One printer's jobs take turns, and each is sent
// once, also where PAPPL starts it twice.
//
// A failed job ends aborted with the system's English message text for its
// status as the job's message, followed by the reason in parentheses when
// one was reported; a damaged spool file also gets document-format-error. A
// job cancelled while it prints stops at once and ends cancelled.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "shared/request_text.h"

// Reads the job's copies and the driver's attributes (printer-app/
// spool_driver.h) from OPTIONS into *REQUEST. Returns 1, or 0 with the
// reason in *ERROR when a value is not understood.
int ReadJobRequest(int copies, int num_vendor, const cups_option_t* vendor, SendRequest* request,
                   std::string* error);
// The driver's print callback: sends the spool file of JOB to DEVICE.
// Returns true when it was sent whole.
bool PrintSpoolJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
