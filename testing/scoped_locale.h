// SPDX-License-Identifier: Apache-2.0
// A locale for one test: sets the locale variables that the system reads
// (LC_ALL, LC_MESSAGES, LC_CTYPE, LANG) and puts the old ones back after.
// ScopedCtype sets the process's character set itself, as the front end does
// at start; a Shift-JIS locale is built for the tests that need one.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <filesystem>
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

// The process's LC_CTYPE set to NAME for one test, the old one put back
// after. `active` is false when the locale is not there; LOCPATH, when
// given, is where the locale is looked for.
struct ScopedCtype {
  std::string old_ctype;
  bool had_locpath = false;
  std::string old_locpath;
  bool active = false;

  explicit ScopedCtype(const char* name, const char* locpath = nullptr) {
    old_ctype = setlocale(LC_CTYPE, nullptr);
    const char* value = getenv("LOCPATH");
    had_locpath = value != nullptr;
    if (value != nullptr) old_locpath = value;
    if (locpath != nullptr) setenv("LOCPATH", locpath, 1);
    active = setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedCtype() {
    if (had_locpath) {
      setenv("LOCPATH", old_locpath.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    setlocale(LC_CTYPE, old_ctype.c_str());
  }
  ScopedCtype(const ScopedCtype&) = delete;
  ScopedCtype& operator=(const ScopedCtype&) = delete;
};

// The name of the Shift-JIS (code page 932) locale built for the tests.
constexpr const char* kShiftJisLocale = "ja_JP.SJIS";

// The folder, to be given as LOCPATH, that holds the locale NAME built from
// the locale source INPUT and the character map CHARMAP on first use (a few
// seconds each). localedef may warn and exit 1 with a working locale, so
// whether the locale can be used is for setlocale to say.
inline std::string TestLocalePath(const char* input, const char* charmap, const char* name) {
  struct Folder {
    std::string path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "zedron-locales-XXXXXX");
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder folder;
  std::string built = folder.path + "/" + name;
  std::error_code ignored;
  if (!folder.path.empty() && !std::filesystem::exists(built, ignored)) {
    std::string command = std::string("localedef -i ") + input + " -f " + charmap +
                          " --no-warnings=ascii '" + built + "' >/dev/null 2>&1";
    (void)!system(command.c_str());
  }
  return folder.path;
}

// The folder that holds the Shift-JIS locale kShiftJisLocale.
inline std::string ShiftJisLocalePath() {
  return TestLocalePath("ja_JP", "SHIFT_JIS", kShiftJisLocale);
}
