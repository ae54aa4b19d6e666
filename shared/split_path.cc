// SPDX-License-Identifier: Apache-2.0
#include "shared/split_path.h"

#include <string.h>

#include "platform/text_conversion.h"

int SplitPath(const char* path, PathParts* parts) {
  *parts = PathParts{};
  if (path == nullptr) return 0;
  size_t length = strlen(path);

  size_t start = 0;
  if (length >= 2 && path[1] == ':') {
    parts->drive.assign(path, 2);
    start = 2;
  }

  // One pass over the rest: where the directory ends (just past the last
  // separator) and where the last '.' stands.
  size_t directory_end = start;
  size_t last_dot = length;
  size_t step = 1;
  for (size_t i = start; i < length; i += step) {
    step = LocaleCharacterLength(path + i, length - i);
    if (step > 1) continue;  // no byte of a multibyte character separates
    char byte = path[i];
    if (byte == '\\' || byte == '/') {
      directory_end = i + 1;
      last_dot = length;
    } else if (byte == '.') {
      last_dot = i;
    }
  }

  parts->directory.assign(path + start, directory_end - start);
  parts->file_name.assign(path + directory_end, last_dot - directory_end);
  parts->extension.assign(path + last_dot, length - last_dot);
  return 1;
}
