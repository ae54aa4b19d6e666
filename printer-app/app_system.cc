// SPDX-License-Identifier: Apache-2.0
#include "printer-app/app_system.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "platform/posix/device_rule.h"
#include "platform/posix/device_schemes.h"
#include "platform/posix/local_socket.h"
#include "platform/posix/server_stop.h"
#include "platform/posix/service_paths.h"
#include "platform/posix/state_file.h"
#include "printer-app/admin_rule.h"
#include "printer-app/discovery.h"
#include "printer-app/refusal.h"
#include "printer-app/spool_driver.h"
#include "printer-app/system_events.h"

namespace {

// Also the system's name and an argument to ServiceFilePath for the default spool and state paths,
// so a change here reaches more than the messages.
constexpr char kProgramName[] = "zedron-printer-app";
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kFooter[] =
    "zedron-printer-app " ZEDRON_VERSION ": prints zedron spool files byte for byte";

// The subcommand the program runs; "server" unless told.
std::string g_subcommand = "server";
// The server's state file, which the save callback is given.
std::string g_state_path;
// Whether avahi-daemon answered when the server started.
bool g_discovery = true;

// One word of PAPPL's server-options list and what it does to the options.
struct ServerOptionWord {
  const char* word;
  pappl_soptions_t set;
  // Taken away after SET is added; "no-tls" needs both, adding NO_TLS and removing WEB_TLS.
  pappl_soptions_t clear;
};

constexpr ServerOptionWord kServerOptionWords[] = {
    {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST, PAPPL_SOPTIONS_NONE},
    {"no-multi-queue", PAPPL_SOPTIONS_NONE, PAPPL_SOPTIONS_MULTI_QUEUE},
    {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET, PAPPL_SOPTIONS_NONE},
    {"usb-printer", PAPPL_SOPTIONS_USB_PRINTER, PAPPL_SOPTIONS_NONE},
    {"no-web-interface", PAPPL_SOPTIONS_NONE, PAPPL_SOPTIONS_WEB_INTERFACE},
    {"web-log", PAPPL_SOPTIONS_WEB_LOG, PAPPL_SOPTIONS_NONE},
    {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, PAPPL_SOPTIONS_NONE},
    {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE, PAPPL_SOPTIONS_NONE},
    {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, PAPPL_SOPTIONS_NONE},
    {"no-tls", PAPPL_SOPTIONS_NO_TLS, PAPPL_SOPTIONS_WEB_TLS},
};

struct LogLevelName {
  const char* name;
  pappl_loglevel_t level;
};

constexpr LogLevelName kLogLevels[] = {
    {"fatal", PAPPL_LOGLEVEL_FATAL}, {"error", PAPPL_LOGLEVEL_ERROR}, {"warn", PAPPL_LOGLEVEL_WARN},
    {"info", PAPPL_LOGLEVEL_INFO},   {"debug", PAPPL_LOGLEVEL_DEBUG},
};

// Changes *SOPTIONS as the comma-separated LIST asks. Returns 1, or 0 with
// the word not understood in *UNKNOWN.
int ReadServerOptions(const char* list, pappl_soptions_t* soptions, std::string* unknown) {
  std::string words = list;
  size_t start = 0;
  // With "web-log,fast" the words start at 0 and 8, and start = 13 then ends the loop. The <= also
  // lets an empty word through, so an empty list or a trailing comma is refused as an unknown
  // word.
  while (start <= words.size()) {
    size_t end = words.find(',', start);
    if (end == std::string::npos) end = words.size();
    std::string word = words.substr(start, end - start);
    start = end + 1;
    // Drops the defaults and the words before it, so order counts: "none,web-log" leaves the web
    // log alone, "web-log,none" leaves nothing.
    if (word == "none") {
      *soptions = PAPPL_SOPTIONS_NONE;
      continue;
    }
    bool known = false;
    for (const ServerOptionWord& entry : kServerOptionWords) {
      if (word != entry.word) continue;
      *soptions = static_cast<pappl_soptions_t>((*soptions | entry.set) & ~entry.clear);
      known = true;
    }
    if (!known) {
      *unknown = word;
      return 0;
    }
  }
  return 1;
}

// Whether HOST names the loopback interface alone.
bool IsLoopback(const char* host) {
  return strcmp(host, "127.0.0.1") == 0 || strcmp(host, "localhost") == 0 ||
         strcmp(host, "::1") == 0 || strcmp(host, "[::1]") == 0;
}

// Saves the system's state whole into the file PATH, or keeps the last
// whole one and logs why.
bool SaveState(pappl_system_t* system, void* path) {
  std::string reason;
  if (SaveStateWhole(system, static_cast<const char*>(path), &reason)) return true;
  papplLog(system, PAPPL_LOGLEVEL_ERROR,
           "Unable to save the state: %s; the previous state is kept.", reason.c_str());
  return false;
}

// Starts the queue of PRINTER when it has jobs: PAPPL starts loaded jobs
// only when a new one comes.
void StartLoadedJobs(pappl_printer_t* printer, void*) {
  if (papplPrinterGetNumberOfActiveJobs(printer) > 0) papplPrinterResume(printer);
}

// A timer callback run once the server runs: starts the loaded jobs.
bool StartLoadedQueues(pappl_system_t* system, void*) {
  papplSystemIteratePrinters(system, StartLoadedJobs, nullptr);
  return false;
}

// Loads the state of PATH into SYSTEM, after putting right the jobs that a
// crash left printing.
void LoadState(pappl_system_t* system, const std::string& path) {
  int requeued = 0;
  std::vector<LostJob> lost;
  std::string reason;
  if (!RepairStateFile(path, &requeued, &lost, &reason)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to put right the jobs left printing: %s.",
             reason.c_str());
  } else if (requeued > 0 || !lost.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "The server stopped while printing: %d job(s) will print again from the start, %d "
             "job(s) whose document is gone are aborted.",
             requeued, static_cast<int>(lost.size()));
  }
  papplSystemLoadState(system, path.c_str());
  papplSystemAddTimerCallback(system, time(nullptr), 0, StartLoadedQueues, nullptr);
  for (const LostJob& entry : lost) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, entry.printer_id, nullptr);
    pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, entry.job_id) : nullptr;
    if (job != nullptr) {
      papplJobSetMessage(job,
                         "The server stopped while the job printed, and its document is gone: it "
                         "cannot be printed again.");
    }
  }
}

// Fails the system's creation with REASON on standard error.
pappl_system_t* Refuse(const std::string& reason) {
  fprintf(stderr, "%s: %s\n", kProgramName, reason.c_str());
  return nullptr;
}

}  // namespace

void NoteSubcommand(const char* name) { g_subcommand = name; }

int RunSpoolServer(const char* base_name, int num_options, cups_option_t* options) {
  // The stop signals are the server's own, in every thread it starts.
  StopWatcher watcher;
  BlockStopSignals(&watcher);
  pappl_system_t* system = CreateSpoolSystem(num_options, options, nullptr);
  if (system == nullptr) return 1;
  pappl_version_t version = {};
  strncpy(version.name, kProgramName, sizeof(version.name) - 1);
  strncpy(version.sversion, ZEDRON_VERSION, sizeof(version.sversion) - 1);
  sscanf(ZEDRON_VERSION, "%hu.%hu.%hu.%hu", version.version + 0, version.version + 1,
         version.version + 2, version.version + 3);
  papplSystemSetVersions(system, 1, &version);

  // The local socket is restricted before any client can reach it.
  std::string reason;
  const char* given = cupsGetOption("local-socket", num_options, options);
  const std::string socket = given != nullptr ? given : OwnLocalSocketPath(base_name);
  if (!ListenOnLocalSocket(system, socket, cupsGetOption("admin-group", num_options, options),
                           &reason)) {
    papplSystemDelete(system);
    Refuse(reason);
    return 1;
  }
  // Without avahi-daemon, "Add Printer" is the server's own page (PAPPL
  // keeps the first resource registered for a path).
  if (!g_discovery) {
    papplSystemAddResourceCallback(system, "/addprinter", "text/html", AddPrinterPage, system);
  }
  watcher.system = system;
  watcher.state_path = g_state_path;
  watcher.socket_path = socket;
  StartStopWatcher(&watcher);
  papplSystemRun(system);
  EndStopWatcher(&watcher);
  RemoveLocalSocket(socket);
  papplSystemDelete(system);
  return 0;
}

pappl_system_t* CreateSpoolSystem(int num_options, cups_option_t* options, void* data) {
  auto option = [&](const char* name) { return cupsGetOption(name, num_options, options); };
  const char* value = nullptr;

  pappl_loglevel_t log_level = PAPPL_LOGLEVEL_WARN;
  if ((value = option("log-level")) != nullptr) {
    bool known = false;
    for (const LogLevelName& entry : kLogLevels) {
      if (strcmp(value, entry.name) == 0) {
        log_level = entry.level;
        known = true;
      }
    }
    if (!known) return Refuse(std::string("unknown log-level '") + value + "'");
  }

  int port = 0;
  if ((value = option("server-port")) != nullptr) {
    char* end = nullptr;
    long number = strtol(value, &end, 10);
    if (value[0] == '\0' || *end != '\0' || number < 0 || number > 65535) {
      return Refuse(std::string("bad server-port '") + value + "'");
    }
    port = static_cast<int>(number);
  }

  // How long a device may take no data before the printer shows it.
  int stall_seconds = kDefaultStallSeconds;
  if ((value = option("device-stall-time")) != nullptr) {
    char* end = nullptr;
    long number = strtol(value, &end, 10);
    if (value[0] == '\0' || *end != '\0' || number < 1 || number > 86400) {
      return Refuse(std::string("bad device-stall-time '") + value + "'");
    }
    stall_seconds = static_cast<int>(number);
  }
  // A server reached only on this machine needs no TLS: with it, the first
  // https request would write a certificate into the system's folders.
  const bool serving = g_subcommand == "server";
  const bool private_server = option("private-server") != nullptr;
  const char* listen_host = option("listen-hostname");
  if (listen_host == nullptr) listen_host = kLoopback;
  pappl_soptions_t soptions = static_cast<pappl_soptions_t>(
      PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_TLS);
  if ((value = option("server-options")) != nullptr) {
    std::string unknown;
    if (!ReadServerOptions(value, &soptions, &unknown)) {
      return Refuse("unknown server-options word '" + unknown + "'");
    }
  }
  if (private_server || IsLoopback(listen_host)) {
    soptions =
        static_cast<pappl_soptions_t>((soptions | PAPPL_SOPTIONS_NO_TLS) & ~PAPPL_SOPTIONS_WEB_TLS);
  }

  std::string spool = option("spool-directory") != nullptr
                          ? option("spool-directory")
                          : ServiceFilePath(kProgramName, "/var/spool/zedron-printer-app", ".d");
  std::string state =
      option("state-file") != nullptr
          ? option("state-file")
          : ServiceFilePath(kProgramName, "/var/lib/zedron-printer-app.state", ".state");
  // The administrator works on the local socket; no password is asked.
  if (option("auth-service") != nullptr) {
    return Refuse("auth-service is not taken: the administrator works on the local socket");
  }
  if ((value = option("local-socket")) != nullptr && value[0] != '/') {
    return Refuse(std::string("the local-socket '") + value + "' is not an absolute path");
  }

  // File output, when asked for, goes into one folder of the server's own.
  std::string file_folder;
  if ((value = option("file-device-folder")) != nullptr) {
    file_folder = value;
    while (file_folder.size() > 1 && file_folder.back() == '/') file_folder.pop_back();
    std::string reason;
    if (!CheckFileFolder(file_folder, &reason)) return Refuse(reason);
  }

  // The printers are announced as IPP printers only, without the subtypes
  // that would bring clients sending documents they cannot print.
  pappl_system_t* system = papplSystemCreate(soptions, kProgramName, port, nullptr, spool.c_str(),
                                             option("log-file"), log_level, nullptr, false);
  if (system == nullptr) return Refuse("the server cannot be created");
  // Standard error is never rotated: PAPPL's rotation of it deadlocks.
  if ((value = option("log-file")) != nullptr && strcmp(value, "-") == 0) {
    papplSystemSetMaxLogSize(system, 0);
  }
  if ((value = option("admin-group")) != nullptr) papplSystemSetAdminGroup(system, value);
  if ((value = option("server-hostname")) != nullptr) papplSystemSetHostName(system, value);
  papplSystemSetFooterHTML(system, kFooter);
  papplSystemSetMIMECallback(system, TypeSpoolDocument, nullptr);
  AddRefusalFilters(system);
  papplSystemSetEventCallback(system, NoteSystemEvent, nullptr);
  SetSpoolDrivers(system, data);
  if (!serving) return system;

  // Only the administrator's operations reach past the callback's refusal
  // over TCP; the devices are held to the rule before a printer is made,
  // loaded or prints.
  papplSystemSetAuthCallback(system, nullptr, AuthorizeClient, nullptr);
  SetFileFolder(file_folder);
  g_discovery = IsAvahiRunning();
  if (!g_discovery) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "avahi-daemon is not running: %s; add printers by device URI.", kNeedsAvahi);
  }
  AddDeviceSchemes(stall_seconds, FileDevicePath);
  RegisterDeviceSchemes(g_discovery);

  if (!private_server && !papplSystemAddListeners(system, listen_host)) {
    papplSystemDelete(system);
    return Refuse(std::string("cannot listen on ") + listen_host +
                  (port != 0 ? std::string(":") + std::to_string(port) : std::string()) +
                  ": the address or port is in use or not this machine's");
  }

  // The printers are saved whenever they change and loaded at start; a
  // missing state file means a server without printers yet.
  g_state_path = state;
  LoadState(system, g_state_path);
  papplSystemSetSaveCallback(system, SaveState, const_cast<char*>(g_state_path.c_str()));
  StartSweep(system);
  return system;
}
