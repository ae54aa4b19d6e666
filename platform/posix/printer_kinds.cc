// SPDX-License-Identifier: Apache-2.0
// The kinds of printer on Linux: "file:PATH" is a file printer, any other
// name a CUPS destination; an output file is written by the file kind.
#include <string.h>

#include "platform/posix/cups_module.h"
#include "platform/posix/file_printer.h"
#include "platform/printer.h"

const PrinterKind* KindOfPrinterName(const char* name, const char** rest) {
  size_t prefix = sizeof(kFilePrinterPrefix) - 1;
  if (strncmp(name, kFilePrinterPrefix, prefix) == 0) {
    *rest = name + prefix;
    return &kFilePrinterKind;
  }
  *rest = name;
  return CupsPrinterKind();
}

const PrinterKind* OutputFileKind() { return &kFilePrinterKind; }
