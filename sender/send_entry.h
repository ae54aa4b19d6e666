// The send entry: one spool file from opening to closing and deleting it.
// KVR_DllCall itself is declared in include/delvorak.h.
#pragma once

#include "delvorak.h"
#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "stream/status.h"

// Closes the job: on the older platform family ends the page, completes the
// document when JOB_SENT (abandons it otherwise) and closes the printer;
// closes the spool file and releases a block left in the block buffer slot.
// Returns 1, or 0 when completing the document failed.
int CloseJob(SpoolFile* file, PrinterChannel* printer, bool job_sent);
// Deletes the spool file PATH. Returns 1, or 0 with status 1 (not found) or
// 3 (access denied, read fault); other errors leave the status alone.
int DeleteSpoolFile(const char* path, StatusCode* status);
