// SPDX-License-Identifier: Apache-2.0
// The printer's web page of the application's own, which takes the place of
// PAPPL's at the same path: PAPPL keeps the first page registered for a
// path, and adds a printer's pages after the printer-create callback has
// run.
//
//   /PRINTER/printing   the printing defaults: only the options that change
//                       what a spool file prints, with readable labels
//                       (PAPPL's page also shows media, orientation, colour,
//                       quality, content, scaling and resolution, which a
//                       spool file carries itself)
//
// PAPPL's job list stays: it shows no job's message, and its hold, release
// and reprint use PAPPL's own calls.
#pragma once

#include <pappl/pappl.h>

// The printer-create callback: adds PRINTER's own pages.
void AddPrinterPages(pappl_printer_t* printer, void* data);
// The printing defaults page; DATA is the printer.
bool ShowPrintingPage(pappl_client_t* client, void* data);
