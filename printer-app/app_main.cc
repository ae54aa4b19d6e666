// SPDX-License-Identifier: Apache-2.0
// zedron-printer-app: the device as an IPP printer that takes spool files,
// on PAPPL's main loop with its subcommands (server, add, submit, printers,
// jobs, cancel, drivers, ...). The server's options are read by our own
// system callback (printer-app/app_system.h).
#include <pappl/pappl.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/failure_report.h"
#include "printer-app/app_system.h"
#include "printer-app/option_labels.h"
#include "printer-app/spool_driver.h"
#include "printer-app/submit_copies.h"

// PAPPL's PNG reader, given a damaged PNG, calls png_read_end again on its
// error path and loops there for ever, wedging the server. This empty
// definition takes the place of the image library's, so that a damaged PNG
// aborts its job; it must stay in the program's dynamic symbol table (the
// build exports it) to be found before the library's.
extern "C" __attribute__((visibility("default"))) void png_read_end(void*, void*) {}

int main(int argc, char** argv) {
  // The subcommand is the first argument that is not an option.
  std::string subcommand;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') {
      NoteSubcommand(argv[i]);
      subcommand = argv[i];
      break;
    }
    if (strcmp(argv[i], "-o") == 0 || strcmp(argv[i], "-d") == 0 || strcmp(argv[i], "-u") == 0 ||
        strcmp(argv[i], "-m") == 0 || strcmp(argv[i], "-v") == 0 || strcmp(argv[i], "-n") == 0 ||
        strcmp(argv[i], "-j") == 0) {
      i++;
    }
  }
  SpoolerSetReporter("zedron-printer-app", nullptr);

  // PAPPL's submit sends no copies for -n: it becomes -o copies=N here.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  if (subcommand == "submit" && !TakeCopiesOption(&args, &error)) {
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
  if (subcommand == "options" && status == 0) fputs(OptionLabelHelp().c_str(), stdout);
  return status;
}
