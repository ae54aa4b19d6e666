// SPDX-License-Identifier: Apache-2.0
// The reporter on Linux: lines go to standard error, under the name the
// process was started with until the front end names the program; the
// reason of a file's failure is strerror's text.
#include "platform/failure_report.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

std::string DefaultProgramName() { return program_invocation_short_name; }

std::string SystemErrorText(int error) { return strerror(error); }

void WriteReportLine(const std::string& line) {
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}
