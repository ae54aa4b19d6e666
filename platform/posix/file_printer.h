// SPDX-License-Identifier: Apache-2.0
// The file printer: each document replaces the printer's file, written as
// platform/posix/output_file.h describes and through an output copier
// (platform/posix/output_copier.h), so that a regular file gathers the
// document's bytes in large writes. A file that cannot be opened, written
// or closed is reported with its path (SpoolerReportFile). The same kind,
// opened without checking its path, writes a document sent to an output
// file whatever the printer.
#pragma once

#include <string>

#include "platform/posix/output_copier.h"
#include "platform/printer.h"

// Printer names of this kind begin with this prefix; the rest is the path.
inline constexpr char kFilePrinterPrefix[] = "file:";

// A printer whose documents go to one file; also the output file that takes
// a document instead of any printer.
struct FilePrinter {
  std::string path;
  int fd = -1;  // the open document's file
  OutputCopier copier;
  std::string temp_path;  // that file's name while it is a temporary one, else ""
  std::string target;     // the file that the temporary file replaces
};

extern const PrinterKind kFilePrinterKind;
// The file kind for an output file: its open takes the output file's path
// and checks nothing; a file that cannot be created is reported when the
// document starts.
extern const PrinterKind kOutputFileKind;
