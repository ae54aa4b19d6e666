// SPDX-License-Identifier: Apache-2.0
// The kinds of printer on Windows: every name is a printer of the spooler,
// and the output file goes to the spooler in the document's description.
#include "platform/printer.h"
#include "platform/windows/winspool_printer.h"

const PrinterKind* KindOfPrinterName(const char* name, const char** rest) {
  *rest = name;
  return &kWinspoolPrinterKind;
}

const PrinterKind* OutputFileKind() { return nullptr; }
