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

/* Sends the spool file PATH to *PRINTER. Returns 1 when the job was sent (and
 * deleted, when asked); 0 otherwise, with the cause in *STATUS. On the NT
 * family of Windows the document stays open and the printer is the caller's
 * to end and close; on the older family, and on Linux, the send ends the
 * document and closes the printer (*PRINTER is then emptied).
 *
 * Threads: the entry may be called from several threads at once, each call
 * with its own printer and spool file. The calls share the process's send
 * state, so that the settings that carry from one job to the next within a
 * process (F, K, L and G) still do; concurrent calls wait for each other
 * around it, and each sends its own job whole. */
DELVORAK_API int KVR_DllCall(const char* path, DelvorakPrinter* printer, SendOptions* options,
                             int32_t* status);

#ifdef __cplusplus
}
#endif

#endif /* ZEDRON_DELVORAK_H */
