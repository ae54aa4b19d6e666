// SPDX-License-Identifier: Apache-2.0
#include "printer-app/after_event.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr auto kSweepInterval = std::chrono::seconds(3);

// The tasks and the thread that runs them. They are never destroyed: the
// thread waits on them until the process ends, and destroying a condition
// that a thread waits on blocks the exit.
struct Tasks {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  std::function<void()> sweep;
  bool started = false;
};
Tasks* const g_tasks = new Tasks;

// Runs the tasks as they come, and the sweep whenever its time has come,
// however many tasks keep coming.
void RunTasks() {
  auto next_sweep = std::chrono::steady_clock::now() + kSweepInterval;
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(g_tasks->lock);
      g_tasks->ready.wait_until(lock, next_sweep, [] { return !g_tasks->queue.empty(); });
      if (std::chrono::steady_clock::now() >= next_sweep) {
        task = g_tasks->sweep;
        next_sweep = std::chrono::steady_clock::now() + kSweepInterval;
      } else if (!g_tasks->queue.empty()) {
        task = std::move(g_tasks->queue.front());
        g_tasks->queue.pop_front();
      }
    }
    if (task) task();
  }
}

// Starts the thread unless it runs; g_tasks->lock is held.
void StartThread() {
  if (g_tasks->started) return;
  std::thread(RunTasks).detach();
  g_tasks->started = true;
}

}  // namespace

void RunAfterEvent(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(g_tasks->lock);
  g_tasks->queue.push_back(std::move(task));
  StartThread();
  g_tasks->ready.notify_one();
}

void SetSweep(std::function<void()> sweep) {
  std::lock_guard<std::mutex> lock(g_tasks->lock);
  if (g_tasks->sweep) return;
  g_tasks->sweep = std::move(sweep);
  StartThread();
}
