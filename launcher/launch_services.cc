// The launcher's services on Linux: the spooler's open, and KVR_DllCall of
// libdelvorak.so, which completes the job on the platform family that Linux
// reports (the older one).
#include "delvorak.h"
#include "launcher/launch_job.h"

const LaunchServices kSystemLaunchServices = {SpoolerOpenPrinter, KVR_DllCall};
