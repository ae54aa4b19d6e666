// SPDX-License-Identifier: Apache-2.0
#include "filter/filter_options.h"

#include <stdio.h>
#include <string.h>

#include "platform/posix/cups_options.h"

namespace {

// Whether VALUE is WORD, letters compared without regard to case.
bool IsWord(const std::string& value, const char* word) {
  // Only VALUE is folded, so WORD must be in lower case. Equal lengths keep both indexes in bounds
  // below.
  size_t length = strlen(word);
  if (value.size() != length) return false;
  for (size_t i = 0; i < length; i++) {
    char letter =
        value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
    if (letter != word[i]) return false;
  }
  return true;
}

// Reads a boolean option's VALUE into *ON. Returns 1, or 0 when it is
// neither true nor false.
int ReadSwitch(const std::string& value, bool* on) {
  bool yes = IsWord(value, "true");
  if (!yes && !IsWord(value, "false")) return 0;
  *on = yes;
  return 1;
}

// Tells the print system that option NAME's VALUE is ignored.
void WarnIgnored(const char* name, const std::string& value) {
  fprintf(stderr, "WARNING: %s=%s is not understood and is ignored.\n", name, value.c_str());
}

}  // namespace

void ReadFilterRequest(const char* copies, const char* options, SendRequest* request) {
  const char* at = copies;
  uint32_t number = 0;
  // The whole text must be the number: trailing characters and zero both fall through to the
  // warning, which leaves request->copies as it was.
  if (ReadDecimalNumber(&at, &number) && *at == '\0' && number > 0) {
    request->copies = number;
  } else {
    fprintf(stderr, "WARNING: The copy count \"%s\" is not understood: one copy is printed.\n",
            copies);
  }

  std::string value;
  if (FindCupsOption(options, "collate", &value)) {
    if (ReadSwitch(value, &request->collate)) {
      request->collate_given = true;
    } else {
      WarnIgnored("collate", value);
    }
  }
  if (FindCupsOption(options, "outputorder", &value)) {
    if (IsWord(value, "normal") || IsWord(value, "reverse")) {
      request->order_given = true;
      request->reverse = IsWord(value, "reverse");
    } else {
      WarnIgnored("outputorder", value);
    }
  }
  if (FindCupsOption(options, "page-ranges", &value)) {
    if (ReadPageRanges(value.c_str(), &request->ranges)) {
      request->ranges_given = true;
    } else {
      WarnIgnored("page-ranges", value);
    }
  }
}
