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
// Also hands the detail of each report made on the calling thread (the line
// without prefix and program name) to SINK with CONTEXT, such as a server
// that shows the reason of a failed job in the job's message; null hands it
// to nobody. The sink is the thread's own, so that sends on two threads
// each hear their own failures; the lines still go to standard error.
// The sink lives beside the reporter: a library that takes the reporter from
// libspooler.so (libdelvorak.so) has a sink of its own that the reporter
// never hears, so only a program with the reporter built in (the filter, the
// printer application) sets one.
void SetFailureReportSink(void (*sink)(void* context, const char* detail), void* context);
// Hands DETAIL to the calling thread's sink, if it has one.
void HandReportToSink(const char* detail);
