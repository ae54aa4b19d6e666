// SPDX-License-Identifier: Apache-2.0
/* The caller's options for one send of KVR_DllCall (delvorak.h). */
#ifndef ZEDRON_SEND_OPTIONS_H
#define ZEDRON_SEND_OPTIONS_H

#include <stdint.h>

typedef struct SendOptions {
  int32_t delete_after; /* exactly 1: delete the spool file after the job */
} SendOptions;

#endif /* ZEDRON_SEND_OPTIONS_H */
