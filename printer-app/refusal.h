// SPDX-License-Identifier: Apache-2.0
// Why a job that is not a spool file is not printed, said where the user
// looks: the job's message (job-state-message, `jobs`, the web page's job
// list) names the format the printer got and what it prints, and the job
// gets document-format-error.
//
// PAPPL 1.3.1 queues a document of any format and aborts it later. Three
// ways lead to the message:
//   - the formats that PAPPL lists on every printer anyway (unrecognised
//     data, PNG, JPEG) get MIME filters of the application's own to the
//     spool file's type, which PAPPL looks for before its own: the filter
//     refuses the job, so nothing of PAPPL's image code reads the document;
//   - raster formats reach the driver's raster callbacks, which refuse them;
//   - any other format (PDF, PostScript, text, ...) is aborted by PAPPL
//     without a message; a filter would make the printer list the format,
//     so instead the event callback notes the aborted job and its message
//     is set as soon as PAPPL has let go of the job (printer-app/
//     after_event.h).
#pragma once

#include <pappl/pappl.h>

#include <string>

// The job's message for a document of FORMAT.
std::string RefusalMessage(const char* format);
// Ends JOB as not printable: its message and document-format-error.
// Returns false, the failure of a print callback.
bool RefuseJobDocument(pappl_job_t* job);
// Adds the refusing MIME filters to SYSTEM.
void AddRefusalFilters(pappl_system_t* system);
// Looks at EVENT of PAPPL's for a job that PAPPL aborted without a message.
void NoteAbortedJob(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                    pappl_event_t event);
// Gives a message to each job of SYSTEM that PAPPL aborted before it
// printed and without one: a document that never reached the spool folder
// whole (a full folder: PAPPL answers the client "Unable to write print file:
// Success"), one gone at start, a raster job refused while another printed.
// The sweep calls it (printer-app/after_event.h).
void ExplainLostDocuments(pappl_system_t* system);
