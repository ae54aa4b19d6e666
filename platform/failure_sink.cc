// SPDX-License-Identifier: Apache-2.0
// The calling thread's failure-report sink (platform/failure_report.h), in
// an object of its own: a send that sets it takes none of the reporter's
// code and state with it.
#include "platform/failure_report.h"

namespace {

thread_local void (*t_sink)(void* context, const char* detail) = nullptr;
thread_local void* t_sink_context = nullptr;

}  // namespace

void SetFailureReportSink(void (*sink)(void* context, const char* detail), void* context) {
  t_sink = sink;
  t_sink_context = context;
}

void HandReportToSink(const char* detail) {
  if (t_sink != nullptr) t_sink(t_sink_context, detail);
}
