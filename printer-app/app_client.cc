// SPDX-License-Identifier: Apache-2.0
#include "printer-app/app_client.h"

#include <pappl/pappl.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/local_socket.h"

namespace {

constexpr char kProgramName[] = "zedron-printer-app";
// Each request names its target with this URI. The connection itself goes to the socket path that
// ConnectServer finds, so the host name here opens no TCP connection.
constexpr char kSystemUri[] = "ipp://localhost/ipp/system";

// The subcommands that change the server.
constexpr const char* kAdministratorsSubcommands[] = {
    "add", "autoadd", "delete", "devices", "modify", "pause", "resume", "shutdown",
};

// Connects to the server's local socket; null after saying why.
http_t* ConnectServer(const char* base_name) {
  std::string path;
  // The path is filled in even for the failure message below, so it must be declared outside the
  // test.
  if (ReachLocalSocket(base_name, &path) != kSocketAnswers) {
    fprintf(stderr, "%s: no server answers on %s\n", kProgramName, path.c_str());
    return nullptr;
  }
  // CUPS takes a host that begins with a slash as a local socket path, which is why the port is 0.
  // The call blocks, for at most 30000 ms, while it connects.
  http_t* http = httpConnect2(path.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              30000, nullptr);
  if (http == nullptr) {
    fprintf(stderr, "%s: no server answers on %s\n", kProgramName, path.c_str());
  }
  return http;
}

// A request of OPERATION to the server's system object, from this user.
ipp_t* NewSystemRequest(ipp_op_t operation) {
  // ippNewRequest puts the charset and language first, as IPP requires, and the target URI must
  // follow them. Callers append their own attributes after these, those of the operation group
  // before those of any other group.
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, kSystemUri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// The printer-id of the printer PRINTER of the server on HTTP, from the
// system's list of its printers; 0 after saying why.
int FindPrinterId(http_t* http, const char* printer) {
  ipp_t* request = NewSystemRequest(IPP_OP_GET_SYSTEM_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "system-configured-printers");
  // cupsDoRequest frees the request whether it succeeds or fails, so only the response is left to
  // delete here.
  ipp_t* response = cupsDoRequest(http, request, "/ipp/system");
  // The success codes run from 0x0000 to 0x0002 (IPP_STATUS_OK_CONFLICTING), so a reply that
  // ignored some attribute still passes. A refusal can come with a response, hence both tests, and
  // ippDelete takes null.
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    fprintf(stderr, "%s: cannot list the server's printers: %s\n", kProgramName,
            cupsLastErrorString());
    ippDelete(response);
    return 0;
  }
  int id = 0;
  ipp_attribute_t* printers =
      ippFindAttribute(response, "system-configured-printers", IPP_TAG_BEGIN_COLLECTION);
  // ippGetCount gives 0 for a null attribute, so a reply without the list skips the loop and ends
  // as "no printer". The first entry that yields a nonzero id ends the search.
  for (int i = 0; i < ippGetCount(printers) && id == 0; i++) {
    ipp_t* entry = ippGetCollection(printers, i);
    const char* name =
        ippGetString(ippFindAttribute(entry, "printer-name", IPP_TAG_ZERO), 0, nullptr);
    // The match is exact, case included: "Label" does not find "label".
    if (name != nullptr && strcmp(name, printer) == 0) {
      // A missing printer-id reads as 0, the same value as not found, so the search goes on.
      id = ippGetInteger(ippFindAttribute(entry, "printer-id", IPP_TAG_ZERO), 0);
    }
  }
  ippDelete(response);
  if (id == 0) fprintf(stderr, "%s: the server has no printer '%s'\n", kProgramName, printer);
  return id;
}

// Sends REQUEST to the system on HTTP; 1, or 0 after saying what failed
// (WHAT) and why.
int SendSystemRequest(http_t* http, ipp_t* request, const std::string& what) {
  // Only the status matters here. It is kept by CUPS for the calling thread, not in the response,
  // so it can be read after the delete, but must be read before another request replaces it.
  ippDelete(cupsDoRequest(http, request, "/ipp/system"));
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    fprintf(stderr, "%s: cannot %s: %s\n", kProgramName, what.c_str(), cupsLastErrorString());
    return 0;
  }
  return 1;
}

// Sends OPERATION for the printer PRINTER of the server, named by its
// printer-id in the attribute ID_NAME of GROUP; WHAT says what it does in
// a failure's message. Returns 1, or 0 after saying why.
int SendPrinterIdRequest(const char* base_name, const char* printer, ipp_op_t operation,
                         ipp_tag_t group, const char* id_name, const std::string& what) {
  http_t* http = ConnectServer(base_name);
  if (http == nullptr) return 0;
  int done = 0;
  // The lookup and the operation share one connection. On 0 the lookup has already printed the
  // reason, so nothing more is said and done stays 0.
  int id = FindPrinterId(http, printer);
  if (id != 0) {
    ipp_t* request = NewSystemRequest(operation);
    ippAddInteger(request, group, IPP_TAG_INTEGER, id_name, id);
    done = SendSystemRequest(http, request, what);
  }
  httpClose(http);
  return done;
}

}  // namespace

bool IsAdministratorsSubcommand(const char* subcommand, bool names_printer) {
  // This word depends on its arguments: with a printer named it changes the server's default,
  // without one it is not counted as the administrator's.
  if (strcmp(subcommand, "default") == 0) return names_printer;
  for (const char* name : kAdministratorsSubcommands) {
    if (strcmp(subcommand, name) == 0) return true;
  }
  return false;
}

int CheckServerReach(const char* base_name, const char* subcommand, const char* printer) {
  std::string path;
  SocketReach reach = ReachLocalSocket(base_name, &path);
  if (reach == kSocketAnswers) return 1;
  const std::string address =
      std::string("-u ipp://127.0.0.1:PORT/ipp/print/") + (printer != nullptr ? printer : "NAME");
  if (reach == kSocketAbsent) {
    fprintf(stderr,
            "%s: no server answers on %s: start it with '%s server' (or as the "
            "zedron-printer-app service), or give a printer's address: %s\n",
            kProgramName, path.c_str(), kProgramName, address.c_str());
  } else if (IsAdministratorsSubcommand(subcommand, printer != nullptr)) {
    fprintf(stderr,
            "%s: '%s' is the administrator's (root, or a member of the server's admin-group): "
            "only they may use the server's local socket %s. To print, give the printer's "
            "address: %s (PORT: the server's port)\n",
            kProgramName, subcommand, path.c_str(), address.c_str());
  } else {
    // Subcommands outside the administrator's set, such as submit, get the same advice without
    // being called the administrator's.
    fprintf(stderr,
            "%s: the server's local socket %s is the administrator's (root, or a member of the "
            "server's admin-group). To print, give the printer's address: %s (PORT: the "
            "server's port)\n",
            kProgramName, path.c_str(), address.c_str());
  }
  return 0;
}

int DeleteSpoolPrinter(const char* base_name, const char* printer) {
  // The printer-id goes in the operation group because it selects the target of the request.
  return SendPrinterIdRequest(base_name, printer, IPP_OP_DELETE_PRINTER, IPP_TAG_OPERATION,
                              "printer-id", std::string("delete the printer '") + printer + "'");
}

int SetDefaultSpoolPrinter(const char* base_name, const char* printer) {
  // Here the id is the new value of a system attribute, so it goes in the system group instead.
  return SendPrinterIdRequest(base_name, printer, IPP_OP_SET_SYSTEM_ATTRIBUTES, IPP_TAG_SYSTEM,
                              "system-default-printer-id",
                              std::string("make '") + printer + "' the default printer");
}

int ShutDownServer(const char* base_name) {
  http_t* http = ConnectServer(base_name);
  if (http == nullptr) return 0;
  ipp_t* request = NewSystemRequest(IPP_OP_SHUTDOWN_ALL_PRINTERS);
  // The result is kept so that the connection is closed on both outcomes, and before the wait
  // below starts.
  const int asked = SendSystemRequest(http, request, "stop the server");
  httpClose(http);
  if (!asked) return 0;

  // The server stops within seconds; the command returns once it has.
  std::string path;
  // The steady clock keeps the 30 seconds right even if the system time is changed meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The socket is probed before the deadline is looked at, so a server that has already gone
  // returns 1 without any sleep.
  while (ReachLocalSocket(base_name, &path) == kSocketAnswers) {
    if (std::chrono::steady_clock::now() > end) {
      fprintf(stderr, "%s: the server on %s was asked to stop but still answers\n", kProgramName,
              path.c_str());
      return 0;
    }
    // At 50 ms a turn, the wait makes at most about 600 probes before it gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 1;
}
