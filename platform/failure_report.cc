// SPDX-License-Identifier: Apache-2.0
#include "platform/failure_report.h"

#include <errno.h>

#include "platform/utf8.h"

namespace {

// Set by the front end; empty until then.
std::string g_program;
std::string g_prefix;
void (*g_job_notice)(const char* destination, int job) = nullptr;

}  // namespace

extern "C" {

SPOOLER_API void SpoolerSetReporter(const char* program, const char* prefix) {
  g_program = program != nullptr ? program : "";
  g_prefix = prefix != nullptr ? prefix : "";
}

SPOOLER_API void SpoolerReport(const char* detail) {
  std::string program = g_program.empty() ? DefaultProgramName() : g_program;
  std::string line = g_prefix + program + ": " + (detail != nullptr ? detail : "");
  for (size_t i = g_prefix.size(); i < line.size(); i++) {
    if (IsControlByte(static_cast<uint8_t>(line[i]))) line[i] = '?';
  }
  line += '\n';
  WriteReportLine(line);
  HandReportToSink(detail != nullptr ? detail : "");
}

SPOOLER_API void SpoolerReportFile(const char* path, int error) {
  // A call that a signal broke off did not fail of itself: the abandoned
  // send is told instead (SpoolerAbortDocument).
  if (error == EINTR && SpoolerInterrupted()) return;
  std::string detail = path != nullptr ? path : "";
  detail += ": ";
  detail += SystemErrorText(error);
  SpoolerReport(detail.c_str());
}

SPOOLER_API void SpoolerSetJobNotice(void (*notice)(const char* destination, int job)) {
  g_job_notice = notice;
}

SPOOLER_API void SpoolerNoteJob(const char* destination, int job) {
  if (g_job_notice != nullptr) g_job_notice(destination != nullptr ? destination : "", job);
}

}  // extern "C"
