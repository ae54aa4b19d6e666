// SPDX-License-Identifier: Apache-2.0
#include "platform/name_file.h"

#include <errno.h>
#include <stdlib.h>

#include <cstdint>

#include "platform/posix/file_io.h"

// Reads a regular file into a null-terminated string that the caller must free, then removes the
// file, even when an empty or oversized one yields null.
char* ReadAndDeleteFile(const char* path, bool* missing) {
  int fd = -1;
  int64_t size = 0;
  int error_number = 0;
  *missing = false;
  if (!OpenRegularFile(path, &fd, &size, &error_number)) {
    *missing = error_number == ENOENT || error_number == ENOTDIR;
    return nullptr;
  }

  char* text = nullptr;
  // The upper bound keeps the cast to uint32_t below from cutting the size.
  if (size > 0 && static_cast<uint64_t>(size) < UINT32_MAX) {
    text = static_cast<char*>(calloc(static_cast<size_t>(size) + 1, 1));
    uint32_t got = 0;
    if (text != nullptr) ReadAllAt(fd, 0, text, static_cast<uint32_t>(size), &got);
  }
  CloseFile(fd);
  RemoveFile(path, nullptr);
  return text;
}
