/*
 * Cuts a path in one forward pass into four parts that, joined in order, give the path back.
 */
#include "launcher/split_path.h"

#include <string.h>

namespace {

// The lead-byte ranges of two-byte Shift_JIS characters.
bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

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
  for (size_t i = start; i < length; i++) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    // The trail byte may equal '\' (0x5C), so it is skipped unless the path ends here.
    if (IsLeadByte(byte)) {
      if (i + 1 < length) i++;
      continue;
    }
    if (byte == '\\' || byte == '/') {
      directory_end = i + 1;
      // Forgets a dot seen in a directory name: "dir.x/name" has no extension.
      last_dot = length;
    } else if (byte == '.') {
      last_dot = i;
    }
  }

  parts->directory.assign(path + start, directory_end - start);
  parts->file_name.assign(path + directory_end, last_dot - directory_end);
  // Keeps the dot; empty when last_dot is still length.
  parts->extension.assign(path + last_dot, length - last_dot);
  return 1;
}
