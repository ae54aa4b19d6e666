// SPDX-License-Identifier: Apache-2.0
// zedron: sends one spool file to a printer; see launcher/launch_job.h.
#include <locale.h>
#include <stdio.h>

#include "launcher/launch_job.h"
#include "sender/send_progress.h"
#include "spooler.h"

namespace {

// A job that CUPS queued is told as lp tells it, so that it can be followed
// with lpstat or cancelled.
void TellQueuedJob(const char* destination, int job) {
  printf("request id is %s-%d (1 file(s))\n", destination, job);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Texts and paths are in the character set of the locale that the
  // environment names, and failures are reported under the program's name.
  // SIGINT, SIGTERM and SIGHUP during the send abandon the job. A long send
  // shows its progress while standard error is a terminal.
  setlocale(LC_ALL, "");
  SpoolerSetReporter("zedron", nullptr);
  SpoolerSetJobNotice(TellQueuedJob);
  SpoolerCatchInterrupts();
  static SendProgress progress;
  g_send_state.progress = &progress;
  return RunLauncher(argc, argv, &kSystemLaunchServices);
}
