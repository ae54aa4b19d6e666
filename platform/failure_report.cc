// SPDX-License-Identifier: Apache-2.0
#include "platform/failure_report.h"

#include <errno.h>

namespace {

// Set by the front end; empty until then.
std::string g_program;
std::string g_prefix;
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
    unsigned char byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) line[i] = '?';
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

}  // extern "C"
