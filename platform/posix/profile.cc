// SPDX-License-Identifier: Apache-2.0
#include "platform/profile.h"

#include <ini.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "platform/posix/file_io.h"

namespace {

// Lines up to this length are read whole; a longer one is read in pieces.
constexpr int kLongestLine = 1 << 20;

struct ProfileLookup {
  const char* section;
  const char* key;
  bool found = false;
  std::string value;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v'; }

// Compares the name NAME, trimmed of white space, with WANTED without regard
// to case.
bool NameMatches(const char* name, const char* wanted) {
  while (IsBlank(*name)) name++;
  size_t length = strlen(name);
  while (length > 0 && IsBlank(name[length - 1])) length--;
  return length == strlen(wanted) && strncasecmp(name, wanted, length) == 0;
}

int TakeFirstMatch(void* user, const char* section, const char* name, const char* value) {
  ProfileLookup* lookup = static_cast<ProfileLookup*>(user);
  if (lookup->found || section == nullptr || name == nullptr) return 1;
  if (!NameMatches(section, lookup->section) || !NameMatches(name, lookup->key)) return 1;
  lookup->found = true;
  lookup->value = value != nullptr ? value : "";
  // A value enclosed in one matching pair of double or single quotes is
  // given without them.
  std::string& text = lookup->value;
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
    text = text.substr(1, text.size() - 2);
  }
  return 1;
}

// Reads the file PATH into LOOKUP. Returns 1, or 0 when it is not a regular
// file that can be opened (a FIFO or a device is refused without waiting).
int ParseProfileFile(const char* path, ProfileLookup* lookup) {
  int fd = -1;
  int error_number = 0;
  if (!OpenRegularFile(path, &fd, nullptr, &error_number)) return 0;
  FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    CloseFile(fd);
    return 0;
  }

  // Windows-like lines: no continuation lines, no comments after a value,
  // and a line buffer that grows with the line.
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_stop_on_first_error = false;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = kLongestLine;
  ini_parse_file(file, TakeFirstMatch, lookup);
  fclose(file);
  return 1;
}

}  // namespace

uint32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                           uint32_t size, const char* path) {
  if (buffer == nullptr || size == 0) return 0;
  ProfileLookup lookup;
  lookup.section = section != nullptr ? section : "";
  lookup.key = key != nullptr ? key : "";
  if (path != nullptr && section != nullptr && key != nullptr) ParseProfileFile(path, &lookup);

  const char* text = lookup.found ? lookup.value.c_str() : (fallback != nullptr ? fallback : "");
  size_t length = lookup.found ? lookup.value.size() : strlen(text);
  if (length > size - 1) length = size - 1;
  memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<uint32_t>(length);
}
