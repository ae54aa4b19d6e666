// SPDX-License-Identifier: Apache-2.0
// zedron-printer-app: the device as an IPP printer that takes spool files.
// The server subcommand is the program's own (printer-app/app_system.h):
// it restricts the local socket to the administrator before anyone can
// reach it. The client subcommands (add, submit, printers, jobs, cancel,
// drivers, ...) are PAPPL's main loop's, once the program has checked that
// this user reaches the server (printer-app/app_client.h); delete and
// default -d are the program's own.
#include <pappl/pappl.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/failure_report.h"
#include "printer-app/app_client.h"
#include "printer-app/app_system.h"
#include "printer-app/discovery.h"
#include "printer-app/option_labels.h"
#include "printer-app/spool_driver.h"
#include "printer-app/submit_copies.h"

// PAPPL's PNG reader, given a damaged PNG, calls png_read_end again on its
// error path and loops there for ever, wedging the server. This empty
// definition takes the place of the image library's, so that a damaged PNG
// aborts its job; it must stay in the program's dynamic symbol table (the
// build exports it) to be found before the library's.
extern "C" __attribute__((visibility("default"))) void png_read_end(void*, void*) {}

namespace {

constexpr const char* kSubcommands[] = {
    "add",     "autoadd", "cancel",   "default", "delete", "devices",
    "drivers", "jobs",    "modify",   "options", "pause",  "printers",
    "resume",  "server",  "shutdown", "status",  "submit",
};

// The subcommands that PAPPL's client sends to the local socket even when
// given a printer's address.
constexpr const char* kSocketOnlySubcommands[] = {"autoadd", "printers", "shutdown"};

bool IsOneOf(const char* word, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (strcmp(word, list[i]) == 0) return true;
  }
  return false;
}

// What the command line asks, as PAPPL's main loop reads it: options that
// take a value (-d, -h, -j, -m, -n, -o, -t, -u, -v) have it in the next
// argument.
struct CommandLine {
  const char* subcommand = nullptr;
  const char* printer = nullptr;  // -d
  bool printer_uri = false;       // -u
  bool help = false;              // --help or --version
};

void ReadCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "--version") == 0) {
      line->help = true;
    } else if (arg[0] == '-' && arg[1] != '\0' && arg[1] != '-') {
      if (strchr("dhjmnotuv", arg[1]) != nullptr && i + 1 < argc) {
        if (arg[1] == 'd') line->printer = argv[i + 1];
        if (arg[1] == 'u') line->printer_uri = true;
        i++;
      }
    } else if (line->subcommand == nullptr &&
               IsOneOf(arg, kSubcommands, sizeof(kSubcommands) / sizeof(kSubcommands[0]))) {
      line->subcommand = arg;
    }
  }
}

// Runs the server subcommand: only -o NAME=VALUE options follow it.
int RunServer(const char* base_name, int argc, char** argv) {
  int num_options = 0;
  cups_option_t* options = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "server") == 0) continue;
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      num_options = cupsParseOptions(argv[++i], num_options, &options);
      continue;
    }
    fprintf(stderr, "zedron-printer-app: server takes only -o NAME=VALUE options, not '%s'\n",
            argv[i]);
    cupsFreeOptions(num_options, options);
    return 1;
  }
  int status = RunSpoolServer(base_name, num_options, options);
  cupsFreeOptions(num_options, options);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const char* slash = strrchr(argv[0], '/');
  const char* base_name = slash != nullptr ? slash + 1 : argv[0];
  CommandLine line;
  ReadCommandLine(argc, argv, &line);
  const char* subcommand = line.subcommand != nullptr ? line.subcommand : "submit";
  NoteSubcommand(subcommand);
  SpoolerSetReporter("zedron-printer-app", nullptr);
  if (!line.help && strcmp(subcommand, "server") == 0) return RunServer(base_name, argc, argv);

  if (!line.help && strcmp(subcommand, "drivers") != 0) {
    const bool socket = !line.printer_uri ||
                        IsOneOf(subcommand, kSocketOnlySubcommands,
                                sizeof(kSocketOnlySubcommands) / sizeof(kSocketOnlySubcommands[0]));
    if (socket && !CheckServerReach(base_name, subcommand, line.printer)) return 1;
    if (strcmp(subcommand, "shutdown") == 0) return ShutDownServer(base_name) ? 0 : 1;
    if (strcmp(subcommand, "devices") == 0 && !IsAvahiRunning()) {
      fprintf(stderr,
              "zedron-printer-app: %s; add printers by device URI (add -d NAME -m zedron -v "
              "socket://HOST:9100)\n",
              kNeedsAvahi);
      return 1;
    }
    if (!line.printer_uri && line.printer != nullptr) {
      if (strcmp(subcommand, "delete") == 0) {
        return DeleteSpoolPrinter(base_name, line.printer) ? 0 : 1;
      }
      if (strcmp(subcommand, "default") == 0) {
        return SetDefaultSpoolPrinter(base_name, line.printer) ? 0 : 1;
      }
    }
  }

  // PAPPL's submit sends no copies for -n: it becomes -o copies=N here.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  if (strcmp(subcommand, "submit") == 0 && !TakeCopiesOption(&args, &error)) {
    fprintf(stderr, "zedron-printer-app: %s\n", error.c_str());
    return 1;
  }
  std::vector<char*> arguments = {argv[0]};
  for (std::string& arg : args) arguments.push_back(arg.data());
  arguments.push_back(nullptr);

  int count = 0;
  pappl_pr_driver_t* drivers = SpoolDrivers(&count);
  int status = papplMainloop(static_cast<int>(arguments.size()) - 1, arguments.data(),
                             ZEDRON_VERSION, nullptr, count, drivers, nullptr, SetUpSpoolDriver,
                             nullptr, nullptr, CreateSpoolSystem, nullptr, nullptr);
  // PAPPL's list of options leaves out the driver's own.
  if (strcmp(subcommand, "options") == 0 && status == 0) fputs(OptionLabelHelp().c_str(), stdout);
  return status;
}
