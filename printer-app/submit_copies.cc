// SPDX-License-Identifier: Apache-2.0
#include "printer-app/submit_copies.h"

#include <stdlib.h>

namespace {

constexpr long kMostCopies = 999;

// Whether TEXT is a copy count the printer takes.
bool IsCopyCount(const std::string& text) {
  // At most three characters, so strtol cannot overflow; this refuses "0002" too.
  if (text.empty() || text.size() > 3) return false;
  char* end = nullptr;
  long count = strtol(text.c_str(), &end, 10);
  // strtol itself takes a sign, so "+2" is refused by its first character; "2x" fails because end
  // stops at the x.
  return *end == '\0' && text[0] != '-' && text[0] != '+' && count >= 1 && count <= kMostCopies;
}

}  // namespace

// Works in place: pairs before a refused one are already rewritten when it returns 0.
int TakeCopiesOption(std::vector<std::string>* args, std::string* error) {
  for (size_t i = 0; i < args->size(); i++) {
    if ((*args)[i] != "-n") continue;
    if (i + 1 >= args->size() || !IsCopyCount((*args)[i + 1])) {
      std::string given = i + 1 < args->size() ? " '" + (*args)[i + 1] + "'" : std::string();
      *error = "-n takes a copy count from 1 to 999, not" + (given.empty() ? " nothing" : given) +
               "; or give the copies as -o copies=N";
      return 0;
    }
    (*args)[i] = "-o";
    (*args)[i + 1] = "copies=" + (*args)[i + 1];
    // Steps over the count just rewritten.
    i++;
  }
  return 1;
}
