// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_printer.h"

#include <cups/cups.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix/cups_connection.h"
#include "platform/posix/cups_title.h"

struct CupsPrinter {
  std::string name;                  // the destination, as the caller named it
  cups_dest_t* dest = nullptr;       // the destination with its saved options
  cups_dinfo_t* info = nullptr;      // what the destination supports, and where it is
  http_t* http = nullptr;            // the connection the document streams over
  int job_id = 0;                    // the job being written, 0 when none
  bool streaming = false;            // its document is being sent
  bool damaged = false;              // a write of its document failed
  CupsPrinter* next_open = nullptr;  // the next printer with a job in progress
};

namespace {

constexpr char kRawFormat[] = "application/vnd.cups-raw";
constexpr char kFormatOption[] = "document-format";
constexpr char kPrinterUriOption[] = "printer-uri-supported";

// The printers whose job is started and not yet finished or cancelled; they
// are cancelled at process exit.
CupsPrinter* g_open_jobs = nullptr;
bool g_exit_handler_registered = false;

// True when TEXT is a media type of the form type/subtype.
bool IsMediaType(const char* text) {
  auto is_name_char = [](char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return !first && c != '\0' && strchr("!#$&-^_.+", c) != nullptr;
  };
  for (int part = 0; part < 2; part++) {
    size_t length = 0;
    while (is_name_char(text[length], length == 0)) length++;
    if (length == 0 || length > 127) return false;
    text += length;
    if (part == 0 && *text++ != '/') return false;
  }
  return *text == '\0';
}

// The document format that DATATYPE asks for, in lower case as IPP writes
// media types, or "" when it names none.
std::string DocumentFormat(const char* datatype) {
  if (strcasecmp(datatype, "RAW") == 0) return kRawFormat;
  if (!IsMediaType(datatype)) return "";
  std::string format = datatype;
  for (char& c : format) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return format;
}

}  // namespace

namespace {

// Takes PRINTER off the list of printers with a job in progress.
void ForgetOpenJob(CupsPrinter* printer) {
  for (CupsPrinter** link = &g_open_jobs; *link != nullptr; link = &(*link)->next_open) {
    if (*link == printer) {
      *link = printer->next_open;
      break;
    }
  }
  printer->next_open = nullptr;
}

// Cancels the jobs that are still open when the process ends.
void CancelOpenJobsAtExit() {
  while (g_open_jobs != nullptr) AbortCupsDocument(g_open_jobs);
}

// Puts PRINTER on the list of printers with a job in progress.
void RememberOpenJob(CupsPrinter* printer) {
  if (!g_exit_handler_registered) {
    g_exit_handler_registered = atexit(CancelOpenJobsAtExit) == 0;
  }
  printer->next_open = g_open_jobs;
  g_open_jobs = printer;
}

std::string JobOn(const CupsPrinter* printer) {
  return "job " + std::to_string(printer->job_id) + " on \"" + printer->name + "\"";
}

// Cancels PRINTER's job over a connection of its own, so that the document
// connection may still be in the middle of its request. Returns 1 when the
// server has cancelled it.
int CancelCupsJob(CupsPrinter* printer) {
  std::string reason;
  http_t* http = ConnectCupsServer(&reason);
  if (http == nullptr) {
    ReportCupsError("cannot cancel " + JobOn(printer), reason);
    return 0;
  }
  BeginRequest();
  int cancelled = Succeeded(cupsCancelDestJob(http, printer->dest, printer->job_id)) ? 1 : 0;
  if (!cancelled) ReportCupsError("cannot cancel " + JobOn(printer), RequestFailure(http, errno));
  httpClose(http);
  return cancelled;
}

// Ends PRINTER's job: the document connection is dropped when it is in the
// middle of a request, and the job is forgotten.
void DropCupsJob(CupsPrinter* printer) {
  if (printer->streaming) {
    httpClose(printer->http);
    printer->http = nullptr;
  }
  printer->streaming = false;
  printer->damaged = false;
  printer->job_id = 0;
  ForgetOpenJob(printer);
}

// Creates a job titled TITLE on PRINTER, with the destination's saved
// options as lp sends them, and keeps its id. Returns 1, or 0 after
// reporting the server's answer.
int CreateCupsJob(CupsPrinter* printer, const std::string& title) {
  int job_id = 0;
  BeginRequest();
  ipp_status_t status =
      cupsCreateDestJob(printer->http, printer->dest, printer->info, &job_id, title.c_str(),
                        printer->dest->num_options, printer->dest->options);
  if (!Succeeded(status) || job_id <= 0) {
    ReportCupsError("cannot create a job on \"" + printer->name + "\"",
                    RequestFailure(printer->http, errno));
    return 0;
  }
  printer->job_id = job_id;
  return 1;
}

// Begins sending the one document of PRINTER's job, titled TITLE, in
// FORMAT; its bytes follow as the caller writes them. Returns 1, or 0 after
// reporting.
int BeginCupsDocument(CupsPrinter* printer, const std::string& title, const std::string& format) {
  BeginRequest();
  http_status_t status =
      cupsStartDestDocument(printer->http, printer->dest, printer->info, printer->job_id,
                            title.c_str(), format.c_str(), 0, nullptr, 1);
  int saved_errno = errno;
  printer->streaming = true;
  if (status != HTTP_STATUS_CONTINUE) {
    ReportCupsError("cannot send the document of " + JobOn(printer),
                    status > HTTP_STATUS_CONTINUE ? httpStatus(status)
                                                  : RequestFailure(printer->http, saved_errno));
    return 0;
  }
  return 1;
}

// Has the server set up a temporary queue for DEST, a destination that it
// does not have as a queue (a driverless printer found on the network), as
// lp has it done; DEST then names that queue. Returns 1, or 0 with the
// cause in REASON.
int SetUpTemporaryQueue(cups_dest_t* dest, std::string* reason) {
  char resource[HTTP_MAX_URI];
  BeginRequest();
  http_t* http = cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, kConnectTimeoutMs, nullptr, resource,
                                 sizeof(resource), nullptr, nullptr);
  if (http != nullptr) httpClose(http);
  if (cupsGetOption(kPrinterUriOption, dest->num_options, dest->options) != nullptr) return 1;
  const char* text = cupsLastErrorString();
  bool said = !Succeeded(cupsLastError()) && text != nullptr && text[0] != '\0';
  *reason = said ? text : "the server could not set up a temporary queue for it";
  return 0;
}

// Looks up QUEUE (and its INSTANCE, when not empty) with its saved options
// and what it supports. Returns 1, or 0 with the cause in REASON.
int LookUpDestination(CupsPrinter* printer, const std::string& queue, const std::string& instance,
                      std::string* reason) {
  BeginRequest();
  printer->dest =
      cupsGetNamedDest(printer->http, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
  if (printer->dest == nullptr) {
    *reason = RequestFailure(printer->http, errno);
    return 0;
  }
  if (cupsGetOption(kPrinterUriOption, printer->dest->num_options, printer->dest->options) ==
          nullptr &&
      !SetUpTemporaryQueue(printer->dest, reason)) {
    return 0;
  }
  BeginRequest();
  printer->info = cupsCopyDestInfo(printer->http, printer->dest);
  if (printer->info == nullptr) {
    *reason = RequestFailure(printer->http, errno);
    return 0;
  }
  return 1;
}

}  // namespace

CupsPrinter* OpenCupsPrinter(const char* destination) {
  if (destination == nullptr || destination[0] == '\0' || destination[0] == '/') {
    ReportCupsError("no printer name given", "");
    return nullptr;
  }
  CupsPrinter* printer = new (std::nothrow) CupsPrinter;
  if (printer == nullptr) return nullptr;
  printer->name = destination;
  // QUEUE/INSTANCE names an instance of the queue, as in lpoptions.
  std::string queue = printer->name;
  std::string instance;
  size_t slash = queue.find('/');
  if (slash != std::string::npos) {
    instance = queue.substr(slash + 1);
    queue.resize(slash);
  }

  std::string reason;
  printer->http = ConnectCupsServer(&reason);
  if (printer->http == nullptr) {
    ReportCupsError("cannot reach the print server " + ServerName(), reason);
    CloseCupsPrinter(printer);
    return nullptr;
  }
  WatchForInterrupts(printer->http);
  if (!LookUpDestination(printer, queue, instance, &reason)) {
    ReportCupsError("cannot open the printer \"" + printer->name + "\"", reason);
    CloseCupsPrinter(printer);
    return nullptr;
  }
  return printer;
}

int StartCupsDocument(CupsPrinter* printer, const char* title, const char* datatype) {
  if (printer == nullptr || title == nullptr || datatype == nullptr || printer->job_id != 0) {
    return 0;
  }
  std::string format = DocumentFormat(datatype);
  if (format.empty()) {
    ReportCupsError(std::string("unknown datatype \"") + datatype + "\"",
                    "neither RAW nor a document format type/subtype");
    return 0;
  }
  // A destination that does not list its formats is taken to accept any.
  if (cupsFindDestSupported(printer->http, printer->dest, printer->info, kFormatOption) !=
          nullptr &&
      !cupsCheckDestSupported(printer->http, printer->dest, printer->info, kFormatOption,
                              format.c_str())) {
    ReportCupsError(
        "the printer \"" + printer->name + "\" does not take documents of type " + format, "");
    return 0;
  }
  if (printer->http == nullptr) {
    std::string reason;
    printer->http = ConnectCupsServer(&reason);
    if (printer->http == nullptr) {
      ReportCupsError("cannot reach the print server " + ServerName(), reason);
      return 0;
    }
    WatchForInterrupts(printer->http);
  }

  // The job exists from here on: any failure cancels it.
  std::string job_title = CupsJobTitle(title, TextCodeset().c_str());
  if (!CreateCupsJob(printer, job_title)) return 0;
  RememberOpenJob(printer);
  if (!BeginCupsDocument(printer, job_title, format)) {
    AbortCupsDocument(printer);
    return 0;
  }
  return 1;
}

int WriteCupsDocument(CupsPrinter* printer, const void* bytes, uint32_t count) {
  if (printer == nullptr || !printer->streaming || printer->damaged) return 0;
  // Nothing to send; an empty chunk would end the document.
  if (count == 0) return 1;
  BeginRequest();
  http_status_t status = cupsWriteRequestData(printer->http, static_cast<const char*>(bytes),
                                              static_cast<size_t>(count));
  if (status == HTTP_STATUS_CONTINUE) return 1;
  int saved_errno = errno;
  printer->damaged = true;
  if (status > HTTP_STATUS_CONTINUE) {
    ReportCupsError("the server refused the document of " + JobOn(printer), httpStatus(status));
    return 0;
  }
  if (GaveUpWaitingForServer()) {
    ReportCupsError("cannot send the document of " + JobOn(printer),
                    RequestFailure(printer->http, saved_errno));
    return 0;
  }
  // The connection failed. The server may have said why before it closed
  // it; the broken connection can no longer complete the document.
  cupsFinishDestDocument(printer->http, printer->dest, printer->info);
  ReportCupsError((ServerRefused(printer->http) ? "the server refused the document of "
                                                : "cannot send the document of ") +
                      JobOn(printer),
                  RequestFailure(printer->http, saved_errno));
  return 0;
}

int EndCupsDocument(CupsPrinter* printer) {
  if (printer == nullptr || printer->job_id == 0) return 0;
  // A document that lost bytes on the way is never completed.
  if (!printer->streaming || printer->damaged) {
    AbortCupsDocument(printer);
    return 0;
  }
  BeginRequest();
  ipp_status_t status = cupsFinishDestDocument(printer->http, printer->dest, printer->info);
  if (!Succeeded(status)) {
    ReportCupsError("the server did not take the document of " + JobOn(printer),
                    RequestFailure(printer->http, errno));
    // The job has no document: cancel it rather than leave it waiting, and
    // drop the connection, whose state is no longer known.
    AbortCupsDocument(printer);
    return 0;
  }
  printer->streaming = false;
  // The front end tells the job, so that it can be followed with lpstat or
  // cancelled.
  SpoolerNoteJob(printer->dest->name, printer->job_id);
  DropCupsJob(printer);
  return 1;
}

void AbortCupsDocument(CupsPrinter* printer) {
  if (printer == nullptr || printer->job_id == 0) return;
  // Cancel first, while the document connection is still open: the server
  // then drops the unfinished document with the job.
  CancelCupsJob(printer);
  DropCupsJob(printer);
}

void CloseCupsPrinter(CupsPrinter* printer) {
  if (printer == nullptr) return;
  AbortCupsDocument(printer);
  if (printer->http != nullptr) httpClose(printer->http);
  cupsFreeDestInfo(printer->info);
  if (printer->dest != nullptr) cupsFreeDests(1, printer->dest);
  delete printer;
}

namespace {

void* OpenCupsKind(const char* name) { return OpenCupsPrinter(name); }

int StartCupsKind(void* state, const SpoolerDocInfo* info, const char* datatype) {
  if (!IsEmptyText(info->output_file)) return 1;
  const char* title = info->document_name;
  if (IsEmptyText(title)) title = IsEmptyText(info->source_name) ? "Untitled" : info->source_name;
  return StartCupsDocument(static_cast<CupsPrinter*>(state), title, datatype);
}

int WriteCupsKind(void* state, const void* bytes, uint32_t count) {
  return WriteCupsDocument(static_cast<CupsPrinter*>(state), bytes, count);
}

int EndCupsKind(void* state) { return EndCupsDocument(static_cast<CupsPrinter*>(state)); }

int AbortCupsKind(void* state) {
  AbortCupsDocument(static_cast<CupsPrinter*>(state));
  return 1;
}

void CloseCupsKind(void* state) { CloseCupsPrinter(static_cast<CupsPrinter*>(state)); }

// Bytes come only from memory, and every byte is streamed to the server as
// it is written: nothing is held back.
const PrinterKind kCupsPrinterKind = {
    .open = OpenCupsKind,
    .start_document = StartCupsKind,
    .write = WriteCupsKind,
    .end_document = EndCupsKind,
    .abort_document = AbortCupsKind,
    .close = CloseCupsKind,
};

}  // namespace

const PrinterKind* ZedronCupsPrinterKind() { return &kCupsPrinterKind; }
