// SPDX-License-Identifier: Apache-2.0
/* The send entry: sends one spool file to a printer that the caller has
 * opened and on which it has started a document. On Windows the printer is
 * a spooler handle from OpenPrinterA with a document started by
 * StartDocPrinterA; on Linux it is a printer of this system's spooler
 * (spooler.h). */
#ifndef ZEDRON_DELVORAK_H
#define ZEDRON_DELVORAK_H

#include <stdint.h>

#include "send_options.h"

#ifdef _WIN32
#include <windows.h>
/* Exported through the library's module-definition file. */
#define DELVORAK_API
typedef HANDLE DelvorakPrinter;
#else
#include "spooler.h"
#define DELVORAK_API __attribute__((visibility("default")))
typedef SpoolerPrinter* DelvorakPrinter;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sends the spool file PATH to *PRINTER, on which the caller has started a
 * document, and deletes the file afterwards when OPTIONS->delete_after is
 * exactly 1.
 *
 * Result: 1 when the job was written whole (and, when asked, the spool file
 * deleted); 0 otherwise. *STATUS is written only on failure, by the step
 * that failed last, and never cleared: set it to 0 before the call.
 *
 *   status  meaning
 *   1       the spool file was not there when it was to be deleted
 *   2       the spool file cannot be opened (also: PATH or OPTIONS null)
 *   3       the spool file cannot be sized, positioned or read, is too large
 *           (2 GiB or more), has no job-start marker, or a section to copy
 *           has no start; or deleting it was refused (access denied, read
 *           fault), also after a job written whole
 *   6       the job body breaks the command-record format
 *   8       no memory for the prefix or the trailer, or for the call itself
 *   10      PRINTER or *PRINTER null; a page cannot be started, a write of
 *           the rebuilt job fails, or a block of page data cannot be read or
 *           written
 *   11      a write of the prefix or the trailer fails
 *
 * Failures that leave *STATUS as it was (the result is 0): a first page
 * that lacks one of its page settings (nothing is sent); a deletion that
 * fails with another error than not found, access denied or read fault
 * (such as a sharing violation), after which the failing step's status
 * stands, or the caller's value when the job was written whole. STATUS
 * null: nothing is done.
 *
 * Status 3 thus means either a job that could not be read (nothing of it
 * was written, or all but its trailer) or a job written whole whose spool
 * file could not be deleted; the status alone does not tell them apart.
 * With delete_after 1, a caller should end the document (EndDocPrinter)
 * when the result is 0, the status is 3 or the value it put there, and the
 * spool file is still in place (a whole job then prints; the others wrote
 * nothing before failing, but for a trailer that could not be read), and
 * abandon it (AbortPrinter) otherwise.
 *
 * With delete_after 1 the spool file is deleted after a failed job too,
 * and when it could not be opened. Any other value keeps it, and the call
 * first tells the user so, before it opens the file: on Windows in a modal
 * message box from inside the call (caption "Delvorak.dll", the path and
 * "This file isn't deleted.") that it waits on until the user closes it, so
 * that in a service, where nobody can, the call blocks; on Linux on
 * standard error. A failure to close the spool file shows a second box. On
 * Linux a send that a signal ends keeps the spool file, with status 10.
 *
 * A failure that comes from the file (it cannot be opened, read or deleted,
 * is too large, or its content is malformed) is told in one line
 * "PROGRAM: PATH: REASON", PROGRAM being the host program's name: on
 * Windows through OutputDebugStringA and on the host's standard error when
 * it has one; on Linux on standard error.
 *
 * Threads: the entry may be called from several threads at once, each call
 * with its own printer and spool file. The calls share the process's send
 * state, so that the settings that carry from one job to the next within a
 * process (F, K, L and G) still do; concurrent calls wait for each other
 * around it, and each sends its own job whole.
 *
 * On the NT family of Windows the document stays started and the printer
 * open, after success and failure alike: ending the document and closing
 * the printer are the caller's. On the older family, and on Linux, the call
 * ends the document and closes the printer (*PRINTER is then emptied),
 * except when the spool file could not be opened. */
DELVORAK_API int KVR_DllCall(const char* path, DelvorakPrinter* printer, SendOptions* options,
                             int32_t* status);

#ifdef __cplusplus
}
#endif

#endif /* ZEDRON_DELVORAK_H */
