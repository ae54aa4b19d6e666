// SPDX-License-Identifier: Apache-2.0
// Failure reports on standard error. A failure that ends the job and comes
// from a file that cannot be opened, read, written or deleted is told as one
// line "PROGRAM: PATH: REASON" (the system's error text), before the system's
// message; the CUPS printer tells the server's reason through the same
// reporter. The reporter lives in the spooler library, which the program and
// the send library share, so the front end sets it up once for all of them:
// SpoolerSetReporter, SpoolerReport and SpoolerReportFile in spooler.h.
//
// Until the front end names the program, lines carry the name the process
// was started under. Control bytes in a line become '?', so that a report
// stays on its own line.
#pragma once

#include <string>

#include "spooler.h"

// Each system's side of the reporter (platform/failure_report.cc holds the
// rest). The name that reports carry until the front end names the program.
std::string DefaultProgramName();
// The system's text for the error number or code ERROR.
std::string SystemErrorText(int error);
// Writes one finished LINE, its line feed included, where the system's
// reports go.
void WriteReportLine(const std::string& line);
// Also hands each report's detail (the line without prefix and program name)
// to SINK, such as a server that shows the reason of a failed job in the
// job's message; null hands it to nobody. The lines still go to standard
// error.
void SetFailureReportSink(void (*sink)(const char* detail));
