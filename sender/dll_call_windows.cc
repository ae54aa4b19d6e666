// SPDX-License-Identifier: Apache-2.0
// KVR_DllCall on Windows: the caller's printer is a spooler handle that it
// opened with OpenPrinterA and on which it started a document. The send
// reaches it through a printer of the winspool kind that wraps the caller's
// handle; the handle stays the caller's, unless the older family's close of
// the job closes it (the caller's handle is then emptied). Calls from
// several threads send one at a time with the process-wide send state, so
// that what carries from one job to the next within the process still does.
// <windows.h> (through delvorak.h) without the spooler's own declarations,
// whose names the printer channel's operations share.
#define WIN32_LEAN_AND_MEAN
#include <mutex>

#include "delvorak.h"
#include "platform/windows/winspool_printer.h"
#include "sender/send_entry.h"

namespace {

std::mutex g_entry_lock;  // held for each call's send with g_send_state

}  // namespace

extern "C" int KVR_DllCall(const char* path, HANDLE* printer, SendOptions* options,
                           int32_t* status) {
  if (status == nullptr) return 0;
  if (printer == nullptr || *printer == nullptr) {
    *status = kStatusPrinter;
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_entry_lock);
  PrinterChannel channel = WrapPrinterHandle(printer);
  if (channel == nullptr) {
    *status = kStatusMemory;
    return 0;
  }
  bool printed = false;
  int result = SendAndDeleteSpoolFile(path, &channel, options, JobEnd::kByFamily, &g_send_state,
                                      &printed, status);
  if (channel != nullptr) ReleasePrinterWrapper(channel);
  return result;
}
