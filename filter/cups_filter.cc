// SPDX-License-Identifier: Apache-2.0
#include "filter/cups_filter.h"

#include <stdio.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "platform/posix/filter_input.h"
#include "platform/posix/stream_printer.h"
#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "sender/send_entry.h"
#include "shared/error_message.h"
#include "stream/send_state.h"

namespace {

constexpr char kProgramName[] = "zedrontoraw";

// Tells the print system's accounting that page NUMBER went out.
void ReportPageSent(void*, uint32_t number) { fprintf(stderr, "PAGE: %u 1\n", number); }

// Ends a failed job: the message for STATUS as the print system's error.
// Returns the exit status 1.
int ReportFailure(StatusCode status) {
  fprintf(stderr, "ERROR: %s\n", ErrorMessageText(status).c_str());
  return 1;
}

}  // namespace

int ReadFilterArguments(int argc, char** argv, FilterArguments* arguments) {
  if (argc != 6 && argc != 7) return 0;
  arguments->job = argv[1];
  arguments->user = argv[2];
  arguments->title = argv[3];
  arguments->copies = argv[4];
  arguments->options = argv[5];
  arguments->file = argc == 7 ? argv[6] : nullptr;
  return 1;
}

int PrintSpoolFile(const char* path, int out, const char* title, const SendRequest& request,
                   StatusCode* status) {
  PrinterChannel printer = nullptr;
  if (!OpenStreamPrinter(out, &printer)) {
    *status = kStatusPrinter;
    return 0;
  }
  SpoolerDocInfo info = {title, nullptr, "RAW", nullptr};
  if (!SpoolerStartDocument(printer, 1, &info)) {
    ClosePrinter(&printer);
    *status = kStatusDocument;
    return 0;
  }

  // The job is parsed, its pages are found and the request is weighed
  // against them before the first byte goes out, so that a damaged file or
  // a request that cannot be honoured sends nothing.
  SendResult result;
  int sent =
      SendRequestedJob(path, &printer, request, JobEnd::kByFamily, &g_send_state, &result, status);
  if (!sent && *status == kStatusRequestRefused) {
    SpoolerReport(
        (std::string(path) + ": the copies and options asked for cannot be honoured").c_str());
    fprintf(stderr, "ERROR: %s\n", result.refusal.c_str());
  }
  if (printer != nullptr) ClosePrinter(&printer);
  return sent;
}

int RunCupsFilter(int argc, char** argv) {
  FilterArguments arguments;
  if (!ReadFilterArguments(argc, argv, &arguments)) {
    fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", kProgramName);
    return 1;
  }
  StatusCode status = kStatusNone;
  SendRequest request;
  ReadFilterRequest(arguments.copies, arguments.options, &request);
  if (!HandleFilterSignals()) {
    SpoolerReport("the signal handlers cannot be installed");
    return ReportFailure(status);
  }

  // A spool file on standard input is read from a copy of its own.
  std::string copy;
  const char* path = arguments.file;
  if (path == nullptr) {
    int error = 0;
    if (!CopyInputToTempFile(fileno(stdin), &copy, &error)) {
      std::string detail = "standard input cannot be copied to a temporary file: ";
      SpoolerReport((detail + strerror(error)).c_str());
      return ReportFailure(kStatusOpenFile);
    }
    path = copy.c_str();
  }

  g_send_state.send_watch.page_sent = ReportPageSent;
  int sent = PrintSpoolFile(path, fileno(stdout), arguments.title, request, &status);
  RemoveTempFile();
  if (sent) return 0;
  if (status == kStatusRequestRefused) return 1;
  std::string detail = std::string("job ") + arguments.job + ": " +
                       (arguments.file ? arguments.file : "standard input") +
                       " was not printed whole (status " + std::to_string(status) + ")";
  SpoolerReport(detail.c_str());
  return ReportFailure(status);
}
