// SPDX-License-Identifier: Apache-2.0
// The send entry: one spool file from opening to closing and deleting it.
// KVR_DllCall itself is declared in include/delvorak.h; on each system it
// reaches the caller's printer through a PrinterChannel and calls
// SendAndDeleteSpoolFile with the process-wide send state.
//
// Every front end sends a job through SendRequestedJob: open the spool file,
// read the job, weigh the front end's request against it (copies,
// collation, order, ranges), write it and close it. zedron and KVR_DllCall
// ask for nothing beyond the job's own settings.
#pragma once

#include <string>

#include "platform/spool_file.h"
#include "send_options.h"
#include "sender/page_sequencer.h"
#include "sender/printer_channel.h"
#include "sender/send_request.h"
#include "stream/sections.h"
#include "stream/send_state.h"
#include "stream/status.h"

// Who ends the document when the job closes: the platform family decides
// (the older family ends it, the NT family leaves it to the caller), or the
// send completes it on either family, as the program does for its own
// printer.
enum class JobEnd { kByFamily, kComplete };

// What became of a requested send besides its result and status.
struct SendResult {
  bool opened = false;  // the spool file was opened: the job was closed after
  bool read = false;    // the job was read whole: its file is sound
  std::string refusal;  // why the request cannot be honoured, when it cannot
};

// Closes the job: on the older platform family ends the page; where END
// says so completes the document when JOB_SENT (abandons it otherwise) and
// closes the printer; closes the spool file and releases a block left in
// STATE's block buffer slot. Returns 1, or 0 when completing the document
// failed.
int CloseJob(SpoolFile* file, PrinterChannel* printer, bool job_sent, SendState* state,
             JobEnd end = JobEnd::kByFamily);
// Locates the sections of the opened spool file FILE into *SECTIONS and
// reads its job into STATE's settings and page table; sends nothing.
// Returns 1, or 0 with the cause in *STATUS (or none, when the first page
// lacks a setting).
int ReadJob(SpoolFile* file, SpoolSections* sections, SendState* state, StatusCode* status);
// Sends the job that ReadJob read to *PRINTER, on which a document has been
// started, as CHOICES ask, and closes the job. Returns 1 when the job was
// written whole and the print system took it; 0 with the cause in *STATUS.
int WriteAndCloseJob(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
                     const SendChoices& choices, SendState* state, StatusCode* status,
                     JobEnd end = JobEnd::kByFamily);
// Sends the spool file PATH to *PRINTER, on which a document has been
// started, as the job and REQUEST ask, with STATE, and closes the job as
// END says. The job is read whole, its pages found and the request weighed
// before the first byte goes out, so that a damaged file or a request that
// cannot be honoured sends nothing. Returns 1 when the job was written
// whole and the print system took it; 0 with the cause in *STATUS: 2 when
// the file cannot be opened (the printer is then left alone), -1
// (kStatusRequestRefused) with the reason in RESULT->refusal when the
// request cannot be honoured, or none when the first page lacks a setting.
// The failure reports made meanwhile also go to STATE's report sink.
int SendRequestedJob(const char* path, PrinterChannel* printer, const SendRequest& request,
                     JobEnd end, SendState* state, SendResult* result, StatusCode* status);
// The send entry's work behind KVR_DllCall: sends the spool file PATH to
// *PRINTER, on which a document has been started, with STATE, closes the
// job as END says and deletes the file when OPTIONS ask (tells the user
// that it stays otherwise). Returns 1 when the
// job was sent (and deleted, when asked); 0 otherwise, with the cause in
// *STATUS. *PRINTED, the one result that KVR_DllCall does not give, becomes
// true when the job reached the printer whole (the document was completed
// and the print system took it), also when the spool file could not be
// deleted afterwards.
int SendAndDeleteSpoolFile(const char* path, PrinterChannel* printer, const SendOptions* options,
                           JobEnd end, SendState* state, bool* printed, StatusCode* status);
// Deletes the spool file PATH. Returns 1, or 0 with status 1 (not found) or
// 3 (access denied, read fault); other errors leave the status alone.
int DeleteSpoolFile(const char* path, StatusCode* status);
