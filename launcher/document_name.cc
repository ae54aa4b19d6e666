#include "launcher/document_name.h"

#include <string>

#include "launcher/split_path.h"
#include "platform/name_file.h"

char* ReadDocumentName(const char* name, const char* spool_path) {
  if (name == nullptr || spool_path == nullptr) return nullptr;
  PathParts parts;
  SplitPath(spool_path, &parts);
  std::string path = parts.drive + parts.directory + name;
  // Only a regular file is read, and a FIFO cannot hold the program. A zero
  // byte in the file ends the name.
  return ReadAndDeleteFile(path.c_str());
}
