// SPDX-License-Identifier: Apache-2.0
// The kinds of printer on Linux: "file:PATH" is a file printer, any other
// name a CUPS destination; an output file is written by the file kind.
#include <string.h>

#include <string>

#include "platform/posix/cups_module.h"
#include "platform/posix/file_printer.h"
#include "platform/printer.h"

namespace {

// Whether NAME reads as a file's path rather than a CUPS destination (QUEUE
// or QUEUE/INSTANCE): it begins with '/', "./", "../" or "~/", or holds
// more than one '/'.
bool LooksLikePath(const char* name) {
  if (name[0] == '/' || strncmp(name, "./", 2) == 0 || strncmp(name, "../", 3) == 0 ||
      strncmp(name, "~/", 2) == 0) {
    return true;
  }
  const char* slash = strchr(name, '/');
  return slash != nullptr && strchr(slash + 1, '/') != nullptr;
}

}  // namespace

const PrinterKind* KindOfPrinterName(const char* name, const char** rest) {
  size_t prefix = sizeof(kFilePrinterPrefix) - 1;
  if (strncmp(name, kFilePrinterPrefix, prefix) == 0) {
    *rest = name + prefix;
    if (**rest == '\0') {
      SpoolerReport("file: names no file: the printer file:PATH writes the document to PATH");
      return nullptr;
    }
    return &kFilePrinterKind;
  }
  // A path given as the printer is most likely meant as a file.
  if (LooksLikePath(name)) {
    std::string line = std::string("\"") + name +
                       "\" is a path, not a printer name: a file is written with file:" + name;
    SpoolerReport(line.c_str());
    return nullptr;
  }
  *rest = name;
  return CupsPrinterKind();
}

const PrinterKind* OutputFileKind() { return &kOutputFileKind; }
