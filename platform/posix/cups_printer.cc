// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_printer.h"

#include <cups/cups.h>
#include <errno.h>
#include <iconv.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/text_conversion.h"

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
// How long a connection may take to be made, and how long the server may
// stay silent while a request is under way, before we give up. The silence
// is counted in steps of a second, so that a signal that ends the send is
// seen within one.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kIoTimeoutSeconds = 30;
constexpr double kWaitStepSeconds = 1.0;
// How long each address may take to answer when we ask why a connection
// failed.
constexpr int kProbeTimeoutMs = 1000;
constexpr size_t kMaxTitleOctets = 255;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kNoAnswerInTime[] = "the server did not answer in time";
constexpr char kInterrupted[] = "interrupted by a signal";

// The printers whose job is started and not yet finished or cancelled; they
// are cancelled at process exit.
CupsPrinter* g_open_jobs = nullptr;
bool g_exit_handler_registered = false;
// Set when the HTTP layer gave up waiting for the server during a request,
// and the seconds that the server has stayed silent during it.
bool g_gave_up_waiting = false;
int g_silent_seconds = 0;

// Reports one line through the reporter: "CUPS: ", WHAT and, when given,
// the server's or the system's own text.
void ReportCupsError(const std::string& what, const std::string& detail) {
  std::string line = "CUPS: " + what;
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  SpoolerReport(line.c_str());
}

// Clears what tells why the next request failed.
void BeginRequest() {
  errno = 0;
  g_gave_up_waiting = false;
  g_silent_seconds = 0;
}

bool Succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// True when the server answered the last request on HTTP with a refusal:
// an HTTP error, or an IPP error in an HTTP success.
bool ServerRefused(http_t* http) {
  http_status_t answered = httpGetStatus(http);
  const char* text = cupsLastErrorString();
  return answered >= HTTP_STATUS_MULTIPLE_CHOICES ||
         (answered == HTTP_STATUS_OK && !Succeeded(cupsLastError()) && text != nullptr &&
          text[0] != '\0');
}

// Why the last request on HTTP failed, as it stands now: the server's own
// text when it answered, else the system's error for the connection
// (SAVED_ERRNO, taken right after the failed call), else that the server
// went away without a word.
std::string RequestFailure(http_t* http, int saved_errno) {
  if (g_gave_up_waiting) return SpoolerInterrupted() ? kInterrupted : kNoAnswerInTime;
  if (ServerRefused(http)) {
    http_status_t answered = httpGetStatus(http);
    return answered == HTTP_STATUS_OK ? cupsLastErrorString() : httpStatus(answered);
  }
  int error = httpError(http);
  if (error == 0) error = saved_errno;
  return error != 0 ? strerror(error) : "the server closed the connection";
}

// True for the errors of an address that this machine cannot use at all (no
// IPv6, say), which say less than the error of another address.
bool IsUnusableAddress(int error) { return error == EADDRNOTAVAIL || error == EAFNOSUPPORT; }

// The system's error for one connection to ADDRESS (SIZE bytes), 0 when it
// connects now.
int ProbeAddress(const sockaddr* address, socklen_t size) {
  int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  int error = connect(fd, address, size) == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    pollfd waiting = {fd, POLLOUT, 0};
    int ready = poll(&waiting, 1, kProbeTimeoutMs);
    socklen_t length = sizeof(error);
    if (ready == 0) {
      error = ETIMEDOUT;
    } else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
  }
  close(fd);
  return error;
}

// Why no connection to the server HOST (a name, an address or the path of a
// local socket) on PORT could be made, in the system's words. libcups
// reports every address that refuses or fails as "Host is down", so the
// cause is asked of the system again, one attempt per address.
std::string ConnectionFailure(const char* host, int port) {
  int best = 0;
  if (host[0] == '/') {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strlen(host) >= sizeof(address.sun_path)) return strerror(ENAMETOOLONG);
    memcpy(address.sun_path, host, strlen(host) + 1);
    best = ProbeAddress(reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } else {
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
      name = name.substr(1, name.size() - 2);
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int failure = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (failure != 0) return failure == EAI_SYSTEM ? strerror(errno) : gai_strerror(failure);
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
      int error = ProbeAddress(at->ai_addr, at->ai_addrlen);
      if (error != 0 && (best == 0 || (IsUnusableAddress(best) && !IsUnusableAddress(error)))) {
        best = error;
      }
    }
    freeaddrinfo(found);
  }
  return best != 0 ? strerror(best) : "the server did not take the connection";
}

// Called by the HTTP layer after each second that the server stays silent:
// tells it to give up when the silence has lasted too long, or, on a
// document connection (DOCUMENT not null), when a signal ended the send.
int GiveUpWaiting(http_t*, void* document) {
  bool interrupted = document != nullptr && SpoolerInterrupted();
  if (!interrupted && ++g_silent_seconds < kIoTimeoutSeconds) return 1;
  g_gave_up_waiting = true;
  return 0;
}

// Lets a signal that ends the send end the waits on PRINTER's connection.
void WatchForInterrupts(CupsPrinter* printer) {
  httpSetTimeout(printer->http, kWaitStepSeconds, GiveUpWaiting, printer);
}

// Milliseconds on a clock that only moves forward.
int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The server that libcups is set up to use (CUPS_SERVER, client.conf), as
// a report names it.
std::string ServerName() {
  std::string named = cupsServer();
  if (named[0] != '/') {
    // Appended in two steps: GCC 12 at -O3 takes ":" + std::to_string()
    // for an overlapping copy (-Wrestrict) and fails the Release build.
    named += ':';
    named += std::to_string(ippPort());
  }
  return named;
}

// Connects to the server that libcups is set up to use, as lp does. Returns
// the connection, or null with the cause in REASON.
http_t* ConnectCupsServer(std::string* reason) {
  const char* server = cupsServer();
  int64_t began = NowMs();
  http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (http == nullptr) {
    *reason = NowMs() - began >= kConnectTimeoutMs ? strerror(ETIMEDOUT)
                                                   : ConnectionFailure(server, ippPort());
    return nullptr;
  }
  httpSetTimeout(http, kWaitStepSeconds, GiveUpWaiting, nullptr);
  return http;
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
  WatchForInterrupts(printer);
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
    WatchForInterrupts(printer);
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
  if (g_gave_up_waiting) {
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
  // As lp does, so that the job can be followed with lpstat or cancelled.
  printf("request id is %s-%d (1 file(s))\n", printer->dest->name, printer->job_id);
  fflush(stdout);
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

int CupsPage(void*) { return 1; }

int WriteCupsKind(void* state, const void* bytes, uint32_t count) {
  return WriteCupsDocument(static_cast<CupsPrinter*>(state), bytes, count);
}

int CupsTakesFile(void*) { return 0; }

int WriteCupsKindFromFile(void*, SpoolerFileHandle, int64_t, uint32_t, int* failure) {
  *failure = SPOOLER_WRITE_FAILED;
  return 0;
}

// Every byte is streamed to the server as it is written.
int CupsFlush(void*) { return 1; }

int EndCupsKind(void* state) { return EndCupsDocument(static_cast<CupsPrinter*>(state)); }

int AbortCupsKind(void* state) {
  AbortCupsDocument(static_cast<CupsPrinter*>(state));
  return 1;
}

void CloseCupsKind(void* state) { CloseCupsPrinter(static_cast<CupsPrinter*>(state)); }

const PrinterKind kCupsPrinterKind = {
    OpenCupsKind,          StartCupsKind, CupsPage,    CupsPage,      WriteCupsKind, CupsTakesFile,
    WriteCupsKindFromFile, CupsFlush,     EndCupsKind, AbortCupsKind, CloseCupsKind,
};

}  // namespace

const PrinterKind* ZedronCupsPrinterKind() { return &kCupsPrinterKind; }
