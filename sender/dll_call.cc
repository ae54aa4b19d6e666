// SPDX-License-Identifier: Apache-2.0
// KVR_DllCall on Linux: the caller's printer is a printer of this system's
// spooler (spooler.h), reached as it is. Calls from several threads send
// one at a time with the process-wide send state, so that what carries from
// one job to the next within the process still does.
#include <mutex>

#include "delvorak.h"
#include "sender/send_entry.h"

namespace {

std::mutex g_entry_lock;  // held for each call's send with g_send_state

}  // namespace

extern "C" DELVORAK_API int KVR_DllCall(const char* path, SpoolerPrinter** printer,
                                        SendOptions* options, int32_t* status) {
  std::lock_guard<std::mutex> lock(g_entry_lock);
  bool printed = false;
  return SendAndDeleteSpoolFile(path, printer, options, JobEnd::kByFamily, &g_send_state, &printed,
                                status);
}
