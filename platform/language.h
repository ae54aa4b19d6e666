// SPDX-License-Identifier: Apache-2.0
// The system's language, taken from the locale: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG. Its language part (before '_', '.' or '@')
// "en" is English and "ja" Japanese; an unset locale, "C" or "POSIX" counts
// as English; anything else is another language. The values are the
// primary language numbers of the Windows language identifiers.
#pragma once

#include <cstdint>

inline constexpr uint16_t kLanguageOther = 0x00;
inline constexpr uint16_t kLanguageEnglish = 0x09;
inline constexpr uint16_t kLanguageJapanese = 0x11;

// Returns the language of the process's locale.
uint16_t QuerySystemLanguage();
// Returns the language of the locale name NAME (null or empty: English).
uint16_t LanguageOfLocale(const char* name);
