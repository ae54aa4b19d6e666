// SPDX-License-Identifier: Apache-2.0
// Work that an event of PAPPL's asks for, done on a thread of the
// application's own once the event is over: PAPPL calls the event callback
// with the job (and often the printer) locked, so the callback may read a
// job but must not change it; changing it there would deadlock. The thread
// also runs a sweep every few seconds, which puts right what an event that
// came too early left undone.
#pragma once

#include <functional>

// Runs TASK on the thread, after the tasks given before it.
void RunAfterEvent(std::function<void()> task);
// Sets the task that the thread runs every few seconds; the first sweep set
// is kept.
void SetSweep(std::function<void()> sweep);
