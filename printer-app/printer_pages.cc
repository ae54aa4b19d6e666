// SPDX-License-Identifier: Apache-2.0
#include "printer-app/printer_pages.h"

namespace {

// The path buffer only has to last for this call's registration; PRINTER itself goes along as the
// callback data, which ShowPrintingPage casts back.
void AddPage(pappl_printer_t* printer, const char* subpath, pappl_resource_cb_t page) {
  char path[1024];
  papplPrinterGetPath(printer, subpath, path, sizeof(path));
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", page, printer);
}

}  // namespace

void AddPrinterPages(pappl_printer_t* printer, void*) {
  AddPage(printer, "printing", ShowPrintingPage);
}
