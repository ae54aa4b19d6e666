// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_options.h"

#include <cups/cups.h>

int FindCupsOption(const char* options, const char* name, std::string* value) {
  cups_option_t* parsed = nullptr;
  int count = cupsParseOptions(options, 0, &parsed);
  const char* found = cupsGetOption(name, count, parsed);
  // Copied before cupsFreeOptions, because found points into the parsed options; when the name is
  // absent, *value keeps what it held.
  if (found != nullptr) *value = found;
  cupsFreeOptions(count, parsed);
  return found != nullptr ? 1 : 0;
}
