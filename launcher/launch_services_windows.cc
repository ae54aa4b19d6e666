// The launcher's services on Windows: OpenPrinterA through the spooler's
// open, and the send entry that KVR_DllCall runs, but completing the job
// itself before the spool file is deleted. On the NT family the exported
// entry leaves the document open for its caller; a program that then exited
// would leave it open too, and a spooler that takes a job only when its
// document ends would never print it, nor report a refusal that it tells
// only then. So the program ends the document when the job was written
// whole, abandons it when not, and closes the printer.
#include "launcher/launch_job.h"
#include "sender/send_entry.h"

namespace {

int SendAndCompleteJob(const char* path, SpoolerPrinter** printer, SendOptions* options,
                       int32_t* status) {
  return SendSpoolFile(path, printer, options, JobEnd::kComplete, status);
}

}  // namespace

const LaunchServices kSystemLaunchServices = {SpoolerOpenPrinter, SendAndCompleteJob};
