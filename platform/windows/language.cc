// SPDX-License-Identifier: Apache-2.0
// The language on Windows: the primary language of the system's default
// language identifier.
#include "platform/language.h"

#include <windows.h>

uint16_t QuerySystemLanguage() {
  uint16_t primary = PRIMARYLANGID(GetSystemDefaultLangID());
  if (primary == kLanguageEnglish || primary == kLanguageJapanese) return primary;
  return kLanguageOther;
}
