#include "platform/cups_printer.h"

#include <cups/cups.h>
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>
#include <vector>

#include "platform/text_conversion.h"

struct CupsPrinter {
  std::string name;                  // the destination, as the caller named it
  std::string printer_uri;           // ipp://localhost/printers/NAME
  std::string resource;              // /printers/NAME, as it goes on the request line
  std::vector<std::string> formats;  // the document formats it takes; empty: not said
  http_t* http = nullptr;            // the connection the document streams over
  int job_id = 0;                    // the job being written, 0 when none
  bool streaming = false;            // its document is being sent
  bool damaged = false;              // a write of its document failed
  CupsPrinter* next_open = nullptr;  // the next printer with a job in progress
};

namespace {

constexpr char kRawFormat[] = "application/vnd.cups-raw";
// How long a connection may take to be made, and how long the server may
// stay silent while a request is under way, before we give up.
constexpr int kConnectTimeoutMs = 10000;
constexpr double kIoTimeoutSeconds = 30.0;
constexpr size_t kMaxTitleOctets = 255;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The printers whose job is started and not yet finished or cancelled; they
// are cancelled at process exit.
CupsPrinter* g_open_jobs = nullptr;
bool g_exit_handler_registered = false;
// Set when the HTTP layer gave up waiting for the server during a request.
bool g_gave_up_waiting = false;

// Writes one line to standard error: our prefix, WHAT and, when given, the
// server's or the system's own text. Control bytes become '?', so that the
// report stays on its line.
void ReportCupsError(const std::string& what, const char* detail) {
  std::string line = "zedron: CUPS: " + what;
  if (detail != nullptr && detail[0] != '\0') {
    line += ": ";
    line += detail;
  }
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  line += '\n';
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

// Clears what tells why the next request failed.
void BeginRequest() {
  errno = 0;
  g_gave_up_waiting = false;
}

// The server's text for the last failed request, or the system's when the
// request never reached the server.
const char* LastCupsErrorText(int saved_errno) {
  if (g_gave_up_waiting) return "the server did not answer in time";
  const char* text = cupsLastErrorString();
  if (cupsLastError() != IPP_STATUS_OK && text != nullptr && text[0] != '\0') return text;
  return saved_errno != 0 ? strerror(saved_errno) : "no answer from the server";
}

bool RequestSucceeded() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// Tells the HTTP layer to give up when the server stays silent too long.
int GiveUpWaiting(http_t*, void*) {
  g_gave_up_waiting = true;
  return 0;
}

// Connects to the server that libcups is set up to use (CUPS_SERVER,
// client.conf). Returns the connection, or null after reporting why.
http_t* ConnectCupsServer() {
  const char* server = cupsServer();
  BeginRequest();
  http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (http == nullptr) {
    int saved_errno = errno;
    std::string named = server;
    if (named[0] != '/') {
      // Appended in two steps: GCC 12 at -O3 takes ":" + std::to_string()
      // for an overlapping copy (-Wrestrict) and fails the Release build.
      named += ':';
      named += std::to_string(ippPort());
    }
    ReportCupsError("cannot reach the print server " + named, LastCupsErrorText(saved_errno));
    return nullptr;
  }
  httpSetTimeout(http, kIoTimeoutSeconds, GiveUpWaiting, nullptr);
  return http;
}

// A new request OPERATION addressed to PRINTER, from this user.
ipp_t* NewPrinterRequest(ipp_op_t operation, const CupsPrinter* printer) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer->printer_uri.c_str());
  if (operation == IPP_OP_SEND_DOCUMENT || operation == IPP_OP_CANCEL_JOB) {
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", printer->job_id);
  }
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// Builds the printer's URI and request path from its name. Returns 1, or 0
// when the name cannot form a URI.
int AddressCupsPrinter(CupsPrinter* printer) {
  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost",
                       ippPort(), "/printers/%s", printer->name.c_str()) < HTTP_URI_STATUS_OK) {
    return 0;
  }
  char scheme[32];
  char user[256];
  char host[256];
  char resource[HTTP_MAX_URI];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof(scheme), user, sizeof(user), host,
                      sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK) {
    return 0;
  }
  printer->printer_uri = uri;
  printer->resource = resource;
  return 1;
}

// Asks the server for the printer; keeps the formats it takes. Returns 1
// when the server knows it, or 0 after reporting the server's answer.
int QueryCupsPrinter(CupsPrinter* printer) {
  ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "document-format-supported");
  BeginRequest();
  ipp_t* response = cupsDoRequest(printer->http, request, printer->resource.c_str());
  int saved_errno = errno;
  if (response == nullptr || !RequestSucceeded()) {
    ReportCupsError("cannot open the printer \"" + printer->name + "\"",
                    LastCupsErrorText(saved_errno));
    ippDelete(response);
    return 0;
  }
  ipp_attribute_t* formats =
      ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE);
  for (int i = 0; i < ippGetCount(formats); i++) {
    const char* format = ippGetString(formats, i, nullptr);
    if (format != nullptr) printer->formats.emplace_back(format);
  }
  ippDelete(response);
  return 1;
}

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

// The document format that DATATYPE asks for, or null when it names none.
const char* DocumentFormat(const char* datatype) {
  if (strcasecmp(datatype, "RAW") == 0) return kRawFormat;
  return IsMediaType(datatype) ? datatype : nullptr;
}

bool IsAsciiCodeset(const char* codeset) {
  return strcasecmp(codeset, "ANSI_X3.4-1968") == 0 || strcasecmp(codeset, "ASCII") == 0 ||
         strcasecmp(codeset, "US-ASCII") == 0;
}

// The character set of the texts we are given: the locale's. ASCII, as in
// the C locale, counts as UTF-8, which holds it.
std::string TextCodeset() {
  std::string codeset = LocaleCharacterSet();
  if (codeset.empty() || IsAsciiCodeset(codeset.c_str())) codeset = "UTF-8";
  return codeset;
}

// TEXT converted from CODESET to UTF-8; a byte that cannot be converted
// becomes U+FFFD. When CODESET is unknown, TEXT is taken as UTF-8.
std::string ConvertToUtf8(const char* text, const std::string& codeset) {
  iconv_t converter = iconv_open("UTF-8", codeset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  std::string result;
  char* in = const_cast<char*>(text);
  size_t in_left = strlen(text);
  char chunk[1024];
  bool flushing = false;  // all input is taken; what remains is the shift state
  while (true) {
    char* out = chunk;
    size_t out_left = sizeof(chunk);
    size_t done = flushing ? iconv(converter, nullptr, nullptr, &out, &out_left)
                           : iconv(converter, &in, &in_left, &out, &out_left);
    int failure = done == static_cast<size_t>(-1) ? errno : 0;
    result.append(chunk, sizeof(chunk) - out_left);
    if (failure == E2BIG) continue;
    if (failure != 0 && !flushing && in_left > 0) {
      // An invalid or cut-short sequence: replace one byte and go on.
      result += kReplacement;
      in++;
      in_left--;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (flushing || failure != 0) break;
    flushing = true;
  }
  iconv_close(converter);
  return result;
}

// The length of the well-formed UTF-8 character at TEXT (at most LEFT bytes),
// or 0 when the bytes there do not form one.
size_t Utf8CharLength(const unsigned char* text, size_t left) {
  unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || length > left) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if (lead == 0xE0 && text[1] < 0xA0) return 0;
  if (lead == 0xED && text[1] > 0x9F) return 0;
  if (lead == 0xF0 && text[1] < 0x90) return 0;
  if (lead == 0xF4 && text[1] > 0x8F) return 0;
  return length;
}

}  // namespace

std::string CupsJobTitle(const char* title, const char* codeset) {
  std::string converted = ConvertToUtf8(title, codeset);
  const unsigned char* text = reinterpret_cast<const unsigned char*>(converted.data());
  size_t size = converted.size();
  std::string result;
  for (size_t at = 0; at < size;) {
    size_t length = Utf8CharLength(text + at, size - at);
    std::string piece;
    if (length == 0) {
      piece = kReplacement;
      length = 1;
    } else if (text[at] < 0x20 || text[at] == 0x7F) {
      piece = " ";
    } else {
      piece.assign(converted, at, length);
    }
    if (result.size() + piece.size() > kMaxTitleOctets) break;
    result += piece;
    at += length;
  }
  return result;
}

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

// Cancels PRINTER's job over a connection of its own, so that the document
// connection may still be in the middle of its request. Returns 1 when the
// server has cancelled it.
int CancelCupsJob(CupsPrinter* printer) {
  http_t* http = ConnectCupsServer();
  if (http == nullptr) return 0;
  ipp_t* request = NewPrinterRequest(IPP_OP_CANCEL_JOB, printer);
  BeginRequest();
  ipp_t* response = cupsDoRequest(http, request, "/jobs/");
  int saved_errno = errno;
  int cancelled = response != nullptr && RequestSucceeded() ? 1 : 0;
  if (!cancelled) {
    ReportCupsError(
        "cannot cancel job " + std::to_string(printer->job_id) + " on \"" + printer->name + "\"",
        LastCupsErrorText(saved_errno));
  }
  ippDelete(response);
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

// Creates a job titled TITLE on PRINTER and keeps its id. Returns 1, or 0
// after reporting the server's answer.
int CreateCupsJob(CupsPrinter* printer, const std::string& title) {
  ipp_t* request = NewPrinterRequest(IPP_OP_CREATE_JOB, printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  BeginRequest();
  ipp_t* response = cupsDoRequest(printer->http, request, printer->resource.c_str());
  int saved_errno = errno;
  ipp_attribute_t* job_id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  if (response == nullptr || !RequestSucceeded() || job_id == nullptr ||
      ippGetInteger(job_id, 0) <= 0) {
    ReportCupsError("cannot create a job on \"" + printer->name + "\"",
                    LastCupsErrorText(saved_errno));
    ippDelete(response);
    return 0;
  }
  printer->job_id = ippGetInteger(job_id, 0);
  ippDelete(response);
  return 1;
}

// Begins sending the one document of PRINTER's job in FORMAT; its bytes
// follow as the caller writes them. Returns 1, or 0 after reporting.
int BeginCupsDocument(CupsPrinter* printer, const char* format) {
  ipp_t* request = NewPrinterRequest(IPP_OP_SEND_DOCUMENT, printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  BeginRequest();
  http_status_t status =
      cupsSendRequest(printer->http, request, printer->resource.c_str(), CUPS_LENGTH_VARIABLE);
  int saved_errno = errno;
  ippDelete(request);
  printer->streaming = true;
  if (status != HTTP_STATUS_CONTINUE) {
    ReportCupsError("cannot send the document of job " + std::to_string(printer->job_id) +
                        " to \"" + printer->name + "\"",
                    LastCupsErrorText(saved_errno));
    return 0;
  }
  return 1;
}

}  // namespace

CupsPrinter* OpenCupsPrinter(const char* destination) {
  if (destination == nullptr || destination[0] == '\0') {
    ReportCupsError("no printer name given", nullptr);
    return nullptr;
  }
  CupsPrinter* printer = new (std::nothrow) CupsPrinter;
  if (printer == nullptr) return nullptr;
  printer->name = destination;
  if (!AddressCupsPrinter(printer)) {
    ReportCupsError("cannot open the printer \"" + printer->name + "\"",
                    "the name cannot address a printer");
    delete printer;
    return nullptr;
  }
  printer->http = ConnectCupsServer();
  if (printer->http == nullptr || !QueryCupsPrinter(printer)) {
    CloseCupsPrinter(printer);
    return nullptr;
  }
  return printer;
}

int StartCupsDocument(CupsPrinter* printer, const char* title, const char* datatype) {
  if (printer == nullptr || title == nullptr || datatype == nullptr || printer->job_id != 0) {
    return 0;
  }
  const char* format = DocumentFormat(datatype);
  if (format == nullptr) {
    ReportCupsError(std::string("unknown datatype \"") + datatype + "\"",
                    "neither RAW nor a document format type/subtype");
    return 0;
  }
  if (!printer->formats.empty()) {
    bool taken = false;
    for (const std::string& known : printer->formats) {
      taken = taken || strcasecmp(known.c_str(), format) == 0;
    }
    if (!taken) {
      ReportCupsError(
          "the printer \"" + printer->name + "\" does not take documents of type " + format,
          nullptr);
      return 0;
    }
  }
  if (printer->http == nullptr) {
    printer->http = ConnectCupsServer();
    if (printer->http == nullptr) return 0;
  }

  // The job exists from here on: any failure cancels it.
  if (!CreateCupsJob(printer, CupsJobTitle(title, TextCodeset().c_str()))) return 0;
  RememberOpenJob(printer);
  if (!BeginCupsDocument(printer, format)) {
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
  if (status != HTTP_STATUS_CONTINUE) {
    // The server's answer when it sent one, else why the connection failed.
    int saved_errno = errno;
    ReportCupsError(
        "the server refused the document of job " + std::to_string(printer->job_id) + " on \"" +
            printer->name + "\"",
        status > HTTP_STATUS_CONTINUE ? httpStatus(status) : LastCupsErrorText(saved_errno));
    printer->damaged = true;
    return 0;
  }
  return 1;
}

int EndCupsDocument(CupsPrinter* printer) {
  if (printer == nullptr || printer->job_id == 0) return 0;
  // A document that lost bytes on the way is never completed.
  if (!printer->streaming || printer->damaged) {
    AbortCupsDocument(printer);
    return 0;
  }
  BeginRequest();
  ipp_t* response = cupsGetResponse(printer->http, printer->resource.c_str());
  int saved_errno = errno;
  bool queued = response != nullptr && RequestSucceeded();
  if (!queued) {
    ReportCupsError("the server did not take the document of job " +
                        std::to_string(printer->job_id) + " on \"" + printer->name + "\"",
                    LastCupsErrorText(saved_errno));
  }
  ippDelete(response);
  if (!queued) {
    // The job has no document: cancel it rather than leave it waiting, and
    // drop the connection, whose state is no longer known.
    AbortCupsDocument(printer);
    return 0;
  }
  printer->streaming = false;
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

int CupsPage(void*) { return 1; }

int WriteCupsKind(void* state, const void* bytes, uint32_t count) {
  return WriteCupsDocument(static_cast<CupsPrinter*>(state), bytes, count);
}

int CupsTakesFile(void*) { return 0; }

int WriteCupsKindFromFile(void*, int, int64_t, uint32_t, int* failure) {
  *failure = SPOOLER_WRITE_FAILED;
  return 0;
}

int EndCupsKind(void* state) { return EndCupsDocument(static_cast<CupsPrinter*>(state)); }

int AbortCupsKind(void* state) {
  AbortCupsDocument(static_cast<CupsPrinter*>(state));
  return 1;
}

void CloseCupsKind(void* state) { CloseCupsPrinter(static_cast<CupsPrinter*>(state)); }

}  // namespace

const PrinterKind kCupsPrinterKind = {
    OpenCupsKind,  StartCupsKind,         CupsPage,    CupsPage,      WriteCupsKind,
    CupsTakesFile, WriteCupsKindFromFile, EndCupsKind, AbortCupsKind, CloseCupsKind,
};
