// SPDX-License-Identifier: Apache-2.0
#include "platform/language.h"

#include <stdlib.h>
#include <string.h>

// Maps a locale name's language part to a language code, for a given name or the first non-empty
// one in the environment.
uint16_t LanguageOfLocale(const char* name) {
  if (name == nullptr || name[0] == '\0') return kLanguageEnglish;
  size_t length = strcspn(name, "_.@");
  auto is = [&](const char* language) {
    // Without the length test a mere prefix such as "j" would match "ja".
    return length == strlen(language) && strncmp(name, language, length) == 0;
  };
  if (is("en") || is("C") || is("POSIX")) return kLanguageEnglish;
  if (is("ja")) return kLanguageJapanese;
  return kLanguageOther;
}

uint16_t QuerySystemLanguage() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value != nullptr && value[0] != '\0') return LanguageOfLocale(value);
  }
  return kLanguageEnglish;
}
