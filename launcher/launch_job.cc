// SPDX-License-Identifier: Apache-2.0
#include "launcher/launch_job.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "launcher/document_name.h"
#include "shared/error_message.h"
#include "shared/split_path.h"

namespace {

constexpr char kRawDatatype[] = "RAW";
constexpr char kUsageLine[] =
    "Usage: zedron SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER [DATATYPE|CHOICE [CHOICE]]\n";
constexpr char kHelpText[] =
    "Sends the print job in SPOOL_FILE to PRINTER.\n"
    "\n"
    "  SPOOL_FILE   the job's spool file\n"
    "  NAME_FILE    a file in SPOOL_FILE's folder holding the document's name; read and\n"
    "               deleted (may be absent: a note then says which path was looked for)\n"
    "  OUTPUT_FILE  a file that takes the document instead of the printer, or \"\"\n"
    "  PRINTER      a CUPS destination (QUEUE or QUEUE/INSTANCE), or file:PATH\n"
    "  DATATYPE     RAW (the default) or a media type such as application/octet-stream\n"
    "  CHOICE       Y deletes the spool file after the send (the default), N keeps it;\n"
    "               it is also deleted after a job that failed once it was opened\n"
    "\n"
    "Exit status: 0 when the job reached the printer whole (the document was completed and\n"
    "the print system took it), also when the spool file could not be deleted afterwards;\n"
    "1 otherwise. Failures are shown on standard error, each after a line that says why.\n"
    "Messages come from QKT_UMPD.ini beside the program, in the locale's language.\n"
    "See zedron(1).\n"
    "\n"
    "Examples:\n"
    "  zedron job.spl job.nam \"\" office-laser      send job.spl to the CUPS queue office-laser\n"
    "  zedron job.spl job.nam \"\" file:out.prn n    write the job to out.prn, keep job.spl\n";

// Argument INDEX, or "" when the command line has no such argument.
const char* ArgumentAt(int argc, char** argv, int index) {
  return index < argc && argv[index] != nullptr ? argv[index] : "";
}

// A zero-filled copy of TEXT, or null when there is no memory for it.
char* CopyText(const char* text) {
  size_t length = strlen(text);
  char* copy = static_cast<char*>(calloc(length + 1, 1));
  if (copy != nullptr) memcpy(copy, text, length);
  return copy;
}

bool IsYes(char first) { return first == 'Y' || first == 'y'; }
bool IsNo(char first) { return first == 'N' || first == 'n'; }

void ReleaseText(char** text) {
  free(*text);
  *text = nullptr;
}

// Says how many arguments the command line of ARGC entries has, and which
// four it needs.
void ReportTooFewArguments(int argc) {
  int given = argc > 1 ? argc - 1 : 0;
  std::string line = std::to_string(given) + (given == 1 ? " argument" : " arguments") +
                     " given, 4 needed: SPOOL_FILE NAME_FILE OUTPUT_FILE PRINTER (zedron --help "
                     "says more)";
  SpoolerReport(line.c_str());
}

}  // namespace

const char* SpoolFileNamePart(const char* spool_path) {
  PathParts parts;
  SplitPath(spool_path, &parts);
  return spool_path + parts.drive.size() + parts.directory.size();
}

int LaunchJob(int argc, char** argv, const LaunchServices* services, JobStrings* strings,
              PrinterChannel* printer, bool* printed, StatusCode* status) {
  *printed = false;
  if (argc <= 4 || argv == nullptr) return 0;
  const char* spool_path = ArgumentAt(argc, argv, 1);
  char choice = ArgumentAt(argc, argv, 5)[0];
  char second_choice = ArgumentAt(argc, argv, 6)[0];

  // The texts, in this order: the document-name file is thus read and
  // deleted before anything is done with the printer.
  strings->spool_path = CopyText(spool_path);
  strings->document_name = ReadDocumentName(ArgumentAt(argc, argv, 2), spool_path);
  strings->output_file = CopyText(ArgumentAt(argc, argv, 3));
  strings->printer_name = CopyText(ArgumentAt(argc, argv, 4));

  // Argument 5 is the delete choice when it begins with Y or N, else the
  // datatype; argument 6 then keeps the spool file when it begins with N.
  SendOptions options = {};
  if (IsYes(choice) || IsNo(choice) || choice == '\0') {
    strings->datatype = CopyText(kRawDatatype);
    options.delete_after = IsNo(choice) || (choice == '\0' && IsNo(second_choice)) ? 0 : 1;
  } else {
    strings->datatype = CopyText(ArgumentAt(argc, argv, 5));
    options.delete_after = IsNo(second_choice) ? 0 : 1;
  }
  if (strings->spool_path == nullptr || strings->output_file == nullptr ||
      strings->printer_name == nullptr || strings->datatype == nullptr) {
    *status = kStatusMemory;
    return 0;
  }

  if (!services->open_printer(strings->printer_name, printer)) {
    *status = kStatusPrinter;
    return 0;
  }

  // The spool file's own name titles a document that has no name.
  SpoolerDocInfo info = {};
  info.document_name = strings->document_name;
  info.output_file = strings->output_file;
  info.datatype = strings->datatype;
  info.source_name = SpoolFileNamePart(strings->spool_path);
  if (!SpoolerStartDocument(*printer, 1, &info)) {
    *status = kStatusDocument;
    return 0;
  }

  StatusCode send_status = kStatusNone;
  if (services->send_job(strings->spool_path, printer, &options, printed, &send_status)) return 1;
  *status = send_status;
  return 0;
}

void FreeJobStrings(JobStrings* strings) {
  ReleaseText(&strings->spool_path);
  ReleaseText(&strings->document_name);
  ReleaseText(&strings->output_file);
  ReleaseText(&strings->printer_name);
  ReleaseText(&strings->datatype);
}

int RunLauncher(int argc, char** argv, const LaunchServices* services) {
  if (argc == 2 && argv != nullptr && argv[1] != nullptr) {
    if (strcmp(argv[1], "--help") == 0) {
      fputs(kUsageLine, stdout);
      fputs(kHelpText, stdout);
      return 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
      fputs("zedron " ZEDRON_VERSION "\n", stdout);
      return 0;
    }
  }
  // Six arguments at most are read; more are most likely a mistake in a
  // script, which the user should hear of.
  if (argc > 7) SpoolerReport("arguments after the sixth are ignored");
  JobStrings strings;
  PrinterChannel printer = nullptr;
  StatusCode status = kStatusArguments;
  bool printed = false;
  int sent = LaunchJob(argc, argv, services, &strings, &printer, &printed, &status);
  if (!sent) {
    if (argc <= 4) ReportTooFewArguments(argc);
    ShowErrorMessage(&status);
    if (argc <= 4) fputs(kUsageLine, stderr);
  }
  FreeJobStrings(&strings);
  if (printer != nullptr) SpoolerClosePrinter(printer);
  // A job that printed must never be sent again by a script, so a failure
  // that came after it (the spool file not deleted) is shown but does not
  // fail the run.
  return sent || printed ? 0 : 1;
}
