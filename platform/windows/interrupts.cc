// SPDX-License-Identifier: Apache-2.0
// Interrupts on Windows: a program of the graphical subsystem has no
// console, so no signal ends a send; the flag is never set.
#include "platform/interrupts.h"

#include "spooler.h"

void CatchInterrupts() {}

void ReleaseInterrupts() {}

extern "C" {

SPOOLER_API void SpoolerCatchInterrupts(void) {}

SPOOLER_API int SpoolerInterrupted(void) { return 0; }

}  // extern "C"
