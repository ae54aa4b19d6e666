// SPDX-License-Identifier: Apache-2.0
// KVR_DllCall on Linux: the caller's printer is a printer of this system's
// spooler (spooler.h), reached as it is.
#include "delvorak.h"
#include "sender/send_entry.h"

extern "C" DELVORAK_API int KVR_DllCall(const char* path, SpoolerPrinter** printer,
                                        SendOptions* options, int32_t* status) {
  bool printed = false;
  return SendSpoolFile(path, printer, options, JobEnd::kByFamily, &printed, status);
}
