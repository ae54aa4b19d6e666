// SPDX-License-Identifier: Apache-2.0
// Printing one spool file on the printer application: the job goes through
// the same reading and writing code as zedron and the CUPS filter (ReadJob,
// ChooseSends, WriteAndCloseJob) into a printer whose writes go to the job's
// device (platform/posix/pappl_printer.h). The job is read whole, its pages found
// and its request weighed before the first byte goes to the device, so a
// damaged spool file sends nothing.
//
// The send code keeps process-wide records and PAPPL runs one job thread per
// printer, so sends are taken one at a time across the whole server.
//
// A failed job ends aborted with the system's English message text for its
// status as the job's message, followed by the reason in parentheses when
// one was reported; a damaged spool file also gets document-format-error. A
// job cancelled while it prints stops at once and ends cancelled.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "launcher/send_request.h"

// Reads the job's copies and the driver's attributes (printer-app/
// spool_driver.h) from OPTIONS into *REQUEST. Returns 1, or 0 with the
// reason in *ERROR when a value is not understood.
int ReadJobRequest(int copies, int num_vendor, const cups_option_t* vendor, SendRequest* request,
                   std::string* error);
// The driver's print callback: sends the spool file of JOB to DEVICE.
// Returns true when it was sent whole.
bool PrintSpoolJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
