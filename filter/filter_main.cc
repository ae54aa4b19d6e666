// SPDX-License-Identifier: Apache-2.0
// zedrontoraw: the CUPS filter for spool files; see filter/cups_filter.h.
#include <locale.h>

#include "filter/cups_filter.h"
#include "spooler.h"

int main(int argc, char** argv) {
  // The print system reads failure details as debugging lines.
  setlocale(LC_ALL, "");
  SpoolerSetReporter("zedrontoraw", "DEBUG: ");
  return RunCupsFilter(argc, argv);
}
