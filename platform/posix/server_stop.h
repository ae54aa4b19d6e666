// SPDX-License-Identifier: Apache-2.0
// Stopping the server within seconds. PAPPL, asked to stop (SIGTERM,
// SIGINT or a Shutdown-All-Printers request), waits up to 60 seconds while
// any job is active, held jobs and jobs waiting for an unreachable device
// included, past a service manager's patience. The server therefore takes
// SIGTERM and SIGINT itself (BlockStopSignals before any thread starts;
// PAPPL's own handlers never run) and watches for a stop request
// (StopWatcher): it asks PAPPL to stop, gives a job that is printing up to
// kStopGraceSeconds to end, and then, if PAPPL still waits, saves the state
// whole (the held and waiting jobs are kept; a job cut while printing is
// printed again from its first byte at the next start, as after a crash),
// removes the local socket and ends the process.
#pragma once

#include <pappl/pappl.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

inline constexpr int kStopGraceSeconds = 3;

// What the watcher needs: the system, the state file and the socket.
struct StopWatcher {
  pappl_system_t* system = nullptr;
  std::string state_path;
  std::string socket_path;
  sigset_t signals;
  std::atomic<bool> finished = false;  // papplSystemRun has returned
  std::thread thread;
};

// Blocks SIGTERM and SIGINT in this thread and every thread it starts,
// noting them in WATCHER.
void BlockStopSignals(StopWatcher* watcher);
// Starts WATCHER's thread; the system must be set up.
void StartStopWatcher(StopWatcher* watcher);
// Ends WATCHER's thread once papplSystemRun has returned.
void EndStopWatcher(StopWatcher* watcher);
