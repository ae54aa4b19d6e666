// A locale for one test: sets the locale variables that the system reads
// (LC_ALL, LC_MESSAGES, LC_CTYPE, LANG) and puts the old ones back after.
#pragma once

#include <stdlib.h>

#include <string>

struct ScopedLocale {
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};
  bool was_set[4] = {};
  std::string old_values[4];

  // Sets LC_ALL, LC_MESSAGES and LANG to the given values (null: unset) and
  // unsets LC_CTYPE.
  ScopedLocale(const char* lc_all, const char* lc_messages = nullptr, const char* lang = nullptr) {
    for (int i = 0; i < 4; i++) {
      const char* value = getenv(kNames[i]);
      was_set[i] = value != nullptr;
      if (value != nullptr) old_values[i] = value;
    }
    const char* values[] = {lc_all, lc_messages, nullptr, lang};
    for (int i = 0; i < 4; i++) {
      if (values[i] != nullptr) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  ~ScopedLocale() {
    for (int i = 0; i < 4; i++) {
      if (was_set[i]) {
        setenv(kNames[i], old_values[i].c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
};
