// SPDX-License-Identifier: Apache-2.0
// The launcher's services: the spooler's open (on Windows OpenPrinterA) and
// the send entry's work, which also tells whether the job printed and which
// completes the job itself before the spool file is deleted. On the NT
// family of Windows the exported KVR_DllCall leaves the document open for
// its caller; a program that then exited would leave it open too, and a
// spooler that takes a job only when its document ends would never print
// it, nor report a refusal that it tells only then. So the program ends the
// document when the job was written whole, abandons it when not, and closes
// the printer, as the older family's sequence (and Linux) does.
#include "launcher/launch_job.h"
#include "sender/send_entry.h"

namespace {

int SendAndCompleteJob(const char* path, SpoolerPrinter** printer, SendOptions* options,
                       bool* printed, int32_t* status) {
  return SendAndDeleteSpoolFile(path, printer, options, JobEnd::kComplete, &g_send_state, printed,
                                status);
}

}  // namespace

const LaunchServices kSystemLaunchServices = {.open_printer = SpoolerOpenPrinter,
                                              .send_job = SendAndCompleteJob};
