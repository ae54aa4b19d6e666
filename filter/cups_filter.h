// SPDX-License-Identifier: Apache-2.0
// The CUPS filter zedrontoraw: reads one spool file and writes the rebuilt
// job to standard output, byte for byte what a file printer receives.
//
//   zedrontoraw JOB USER TITLE COPIES OPTIONS [FILE]
//
// Without FILE the spool file comes on standard input. The filter speaks to
// the print system on standard error: "PAGE: N 1" as page N of the page
// table goes out (again for each copy), and for a failure "DEBUG: " lines
// with the detail (through the spooler's reporter, which the program sets up
// with that prefix), then one "ERROR: " line with the system's message text
// for the status. Nothing is written to standard output before the job is
// known to be sound. The spool file is never changed or deleted.
//
// COPIES and OPTIONS change what is sent of the job (filter/
// filter_options.h); without options and with COPIES 1 the filter sends
// what the send entry sends.
#pragma once

#include "filter/filter_options.h"
#include "stream/status.h"

// PrintSpoolFile's status is kStatusRequestRefused (sender/send_request.h)
// when REQUEST cannot be honoured for the job; its "ERROR: " line is
// written.

// The filter's command line, as the print system gives it.
struct FilterArguments {
  const char* job = "";
  const char* user = "";
  const char* title = "";
  const char* copies = "";
  const char* options = "";
  const char* file = nullptr;  // null: the spool file comes on standard input
};

// Takes the arguments of ARGV into *ARGUMENTS. Returns 1, or 0 when there
// are not five or six of them.
int ReadFilterArguments(int argc, char** argv, FilterArguments* arguments);
// Sends the spool file PATH, rebuilt as REQUEST asks, to the descriptor OUT
// as a document titled TITLE. Returns 1 when the job was written whole; 0
// with the cause in *STATUS.
int PrintSpoolFile(const char* path, int out, const char* title, const SendRequest& request,
                   StatusCode* status);
// The filter's entry point. Returns the exit status: 0 when the job was
// written whole, 1 otherwise.
int RunCupsFilter(int argc, char** argv);
