// SPDX-License-Identifier: Apache-2.0
// The launcher: runs one print job from the command line
//
//   zedron SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER [DATATYPE|CHOICE [CHOICE]]
//
// It copies its arguments, reads and deletes the document-name file, opens
// the printer, starts a document and hands the spool file to the send
// entry. A failure is shown as a message box; the exit status is 0 when the
// job reached the printer whole (the document was completed and the print
// system took it), also when the spool file could not be deleted
// afterwards, and 1 otherwise. Too few arguments add a usage line after the
// message, arguments after the sixth are ignored with a note; "--help" or
// "--version" alone print the usage text or the version
// on standard output.
//
// Argument 5 beginning with Y/y or N/n is the delete choice and the datatype
// is "RAW"; any other non-empty argument 5 is the datatype, and argument 6
// beginning with N/n keeps the spool file. An empty argument 5 means "RAW"
// with the choice of argument 6. Otherwise the spool file is deleted.
#pragma once

#include "send_options.h"
#include "sender/printer_channel.h"
#include "sender/send_entry.h"
#include "spooler.h"
#include "stream/status.h"

// The texts that the launcher owns for the run; null while absent. Each is
// its own zero-filled allocation of its length plus one byte.
struct JobStrings {
  char* spool_path = nullptr;
  char* document_name = nullptr;
  char* output_file = nullptr;
  char* printer_name = nullptr;
  char* datatype = nullptr;
};

// What the launcher calls to open the printer and to send the job: the
// spooler's open and the send entry's work (SendAndDeleteSpoolFile, which
// also says whether the job was printed; launcher/launch_services.cc), or a
// test's stand-ins.
struct LaunchServices {
  int (*open_printer)(const char* name, SpoolerPrinter** printer);
  int (*send_job)(const char* path, SpoolerPrinter** printer, SendOptions* options, bool* printed,
                  int32_t* status);
};
extern const LaunchServices kSystemLaunchServices;

// The program's entry point: runs the job with the argument vector ARGV of
// ARGC entries through SERVICES, shows the message of a failure and releases
// the texts and a printer that the send entry left open (its document is
// abandoned). Returns the exit status: 0 when the job was printed, or for
// "--help" and "--version" alone; 1 otherwise.
int RunLauncher(int argc, char** argv, const LaunchServices* services);
// Runs the job with the texts in STRINGS and the printer opened into
// *PRINTER, which the send entry closes with the job; *PRINTED tells
// whether the job reached the printer whole. Returns 1 when the send entry
// reported success; 0 otherwise, with *STATUS set to 10 (printer not
// opened), 11 (document not started), 8 (no memory for a text) or the send
// entry's status, or left alone when there are fewer than four arguments.
int LaunchJob(int argc, char** argv, const LaunchServices* services, JobStrings* strings,
              PrinterChannel* printer, bool* printed, StatusCode* status);
// Releases every text of STRINGS and marks it absent.
void FreeJobStrings(JobStrings* strings);
// The file name part of SPOOL_PATH (what follows its drive and directory).
const char* SpoolFileNamePart(const char* spool_path);
