#include "launcher/document_name.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/split_path.h"

namespace {

// Reads up to SIZE bytes of FD into BYTES; stops early at the end of the file
// or on a read error. Returns the count read.
size_t ReadUpTo(int fd, char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

char* ReadDocumentName(const char* name, const char* spool_path) {
  if (name == nullptr || spool_path == nullptr) return nullptr;
  PathParts parts;
  SplitPath(spool_path, &parts);
  std::string path = parts.drive + parts.directory + name;

  // Opened without waiting, so that a FIFO cannot hold the program; only a
  // regular file is read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    close(fd);
    return nullptr;
  }

  // The whole file into a zero-filled buffer one byte longer, which ends the
  // name; a file that is shorter than it was sized leaves zeros behind.
  size_t size = static_cast<size_t>(info.st_size);
  char* document_name = nullptr;
  if (size > 0) {
    document_name = static_cast<char*>(calloc(size + 1, 1));
    if (document_name != nullptr) ReadUpTo(fd, document_name, size);
  }
  close(fd);
  unlink(path.c_str());
  return document_name;
}
