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

#ifdef __cplusplus
}
#endif

#endif /* ZEDRON_DELVORAK_H */
