// SPDX-License-Identifier: Apache-2.0
#include "platform/interrupts.h"

#include <signal.h>
#include <stddef.h>

#include "spooler.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// The one flag that the handler sets.
volatile sig_atomic_t g_interrupted = 0;
// Whether the program asked for the signals to be caught, whether they are
// caught now, and their handling before.
bool g_wanted = false;
bool g_caught = false;
struct sigaction g_earlier[kSignalCount];

void NoteInterrupt(int) { g_interrupted = 1; }

}  // namespace

void CatchInterrupts() {
  if (!g_wanted || g_caught) return;
  struct sigaction action = {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked call returns with EINTR
  for (size_t i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &action, &g_earlier[i]);
  g_caught = true;
}

void ReleaseInterrupts() {
  if (!g_caught) return;
  for (size_t i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &g_earlier[i], nullptr);
  g_caught = false;
}

extern "C" {

SPOOLER_API void SpoolerCatchInterrupts(void) { g_wanted = true; }

SPOOLER_API int SpoolerInterrupted(void) { return g_interrupted != 0 ? 1 : 0; }

}  // extern "C"
