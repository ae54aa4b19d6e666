#include "launcher/document_name.h"

#include <errno.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "launcher/split_path.h"
#include "platform/file_io.h"
#include "spooler.h"

char* ReadDocumentName(const char* name, const char* spool_path) {
  if (name == nullptr || spool_path == nullptr) return nullptr;
  PathParts parts;
  SplitPath(spool_path, &parts);
  std::string path = parts.drive + parts.directory + name;

  // Only a regular file is read, and a FIFO cannot hold the program.
  int fd = -1;
  int64_t size = 0;
  int error_number = 0;
  if (!OpenRegularFile(path.c_str(), &fd, &size, &error_number)) {
    // A name given but not found there is told, since the place where it is
    // looked for may surprise: the spool file's folder, not the current one.
    if (name[0] != '\0' && (error_number == ENOENT || error_number == ENOTDIR)) {
      std::string note = "note: no document-name file " + path +
                         " (it is looked for in the spool file's folder)";
      SpoolerReport(note.c_str());
    }
    return nullptr;
  }

  // The whole file into a zero-filled buffer one byte longer, which ends the
  // name; a file that is shorter than it was sized, or whose read fails,
  // leaves zeros behind.
  char* document_name = nullptr;
  if (size > 0 && static_cast<uint64_t>(size) < UINT32_MAX) {
    document_name = static_cast<char*>(calloc(static_cast<size_t>(size) + 1, 1));
    uint32_t got = 0;
    if (document_name != nullptr) {
      ReadAllAt(fd, 0, document_name, static_cast<uint32_t>(size), &got);
    }
  }
  CloseFile(fd);
  RemoveFile(path.c_str(), nullptr);
  return document_name;
}
