// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/server_stop.h"

#include <time.h>
#include <unistd.h>

#include <chrono>

#include "platform/posix/local_socket.h"
#include "platform/posix/state_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the active jobs (held, pending, printing) into DATA[0] and the
// printing ones into DATA[1].
void CountJob(pappl_job_t* job, void* data) {
  int* counts = static_cast<int*>(data);
  counts[0]++;
  if (papplJobGetState(job) == IPP_JSTATE_PROCESSING) counts[1]++;
}

void CountPrinterJobs(pappl_printer_t* printer, void* data) {
  papplPrinterIterateActiveJobs(printer, CountJob, data, 1, 0);
}

void WatchForStop(StopWatcher* watcher) {
  // Waits for a stop signal or request, or for the system's own end.
  const timespec tick = {0, 100 * 1000 * 1000};
  bool asked = false;
  while (!watcher->finished) {
    int signal = sigtimedwait(&watcher->signals, nullptr, &tick);
    if (signal == SIGTERM || signal == SIGINT) {
      papplLog(watcher->system, PAPPL_LOGLEVEL_INFO, "Stopping on signal %d.", signal);
      papplSystemShutdown(watcher->system);
      asked = true;
    }
    if (asked ||
        (papplSystemIsRunning(watcher->system) && papplSystemIsShutdown(watcher->system))) {
      break;
    }
  }
  if (watcher->finished) return;
  papplSystemShutdown(watcher->system);

  // PAPPL ends by itself once no job is active (the watcher wakes its main
  // loop to see it); a job that is printing is given a few seconds to end,
  // and jobs that will not end now (held, waiting for a device) are left to
  // the next start.
  const auto printing_deadline = Clock::now() + std::chrono::seconds(kStopGraceSeconds);
  const auto deadline = printing_deadline + std::chrono::seconds(1);
  while (!watcher->finished && Clock::now() < deadline) {
    WakeServer(watcher->socket_path);
    int counts[2] = {0, 0};
    papplSystemIteratePrinters(watcher->system, CountPrinterJobs, counts);
    if (counts[0] > 0 && (counts[1] == 0 || Clock::now() > printing_deadline)) break;
    nanosleep(&tick, nullptr);
  }
  if (watcher->finished) return;

  // PAPPL still waits for jobs that will not end now: the server keeps
  // them in its state and ends here.
  std::string reason;
  if (SaveStateWhole(watcher->system, watcher->state_path, &reason)) {
    papplLog(watcher->system, PAPPL_LOGLEVEL_INFO,
             "Stopped with jobs still queued; they are kept in '%s'.", watcher->state_path.c_str());
  } else {
    papplLog(watcher->system, PAPPL_LOGLEVEL_ERROR,
             "Unable to save the state when stopping: %s; the previous state is kept.",
             reason.c_str());
  }
  RemoveLocalSocket(watcher->socket_path);
  _exit(0);
}

}  // namespace

void BlockStopSignals(StopWatcher* watcher) {
  sigemptyset(&watcher->signals);
  sigaddset(&watcher->signals, SIGTERM);
  sigaddset(&watcher->signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &watcher->signals, nullptr);
}

void StartStopWatcher(StopWatcher* watcher) {
  watcher->thread = std::thread(WatchForStop, watcher);
}

void EndStopWatcher(StopWatcher* watcher) {
  watcher->finished = true;
  if (watcher->thread.joinable()) watcher->thread.join();
}
