/* The send entry: sends one spool file to a printer that the caller has
 * opened and on which it has started a document (see spooler.h). */
#ifndef ZEDRON_DELVORAK_H
#define ZEDRON_DELVORAK_H

#include <stdint.h>

#include "spooler.h"

#define DELVORAK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's options for one send. */
typedef struct SendOptions {
  int32_t delete_after; /* exactly 1: delete the spool file after the job */
} SendOptions;

/* Sends the spool file PATH to *PRINTER. Returns 1 when the job was sent (and
 * deleted, when asked); 0 otherwise, with the cause in *STATUS. */
DELVORAK_API int KVR_DllCall(const char* path, SpoolerPrinter** printer, SendOptions* options,
                             int32_t* status);

/* Asks (SHOW non-zero) or stops asking for a progress line on standard error
 * during later sends: once a send has run for about a second, one line,
 * redrawn in place, tells the bytes sent of the job's total, the pages and
 * the rate, and is cleared when the writing ends. It is shown only while
 * standard error is a terminal. */
DELVORAK_API void KVR_ShowProgress(int show);

#ifdef __cplusplus
}
#endif

#endif /* ZEDRON_DELVORAK_H */
