// SPDX-License-Identifier: Apache-2.0
#include "launcher/document_name.h"

#include <string>

#include "platform/name_file.h"
#include "shared/split_path.h"
#include "spooler.h"

char* ReadDocumentName(const char* name, const char* spool_path) {
  if (name == nullptr || spool_path == nullptr) return nullptr;
  PathParts parts;
  SplitPath(spool_path, &parts);
  std::string path = parts.drive + parts.directory + name;
  // Only a regular file is read, and a FIFO cannot hold the program. A zero
  // byte in the file ends the name.
  bool missing = false;
  char* document_name = ReadAndDeleteFile(path.c_str(), &missing);
  // A name given but not found there is told, since the place where it is
  // looked for may surprise: the spool file's folder, not the current one.
  if (missing && name[0] != '\0') {
    std::string note =
        "note: no document-name file " + path + " (it is looked for in the spool file's folder)";
    SpoolerReport(note.c_str());
  }
  return document_name;
}
