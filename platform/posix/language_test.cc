// SPDX-License-Identifier: Apache-2.0
#include "platform/language.h"

#include <gtest/gtest.h>

#include "testing/scoped_locale.h"

namespace {

// Table-driven checks that a locale name is judged by its whole language part and that the
// environment's variables are asked in a fixed order. Near misses such as "eng", "japanese" and
// "Cx" must not pass for the shorter names they begin with.
TEST(LanguageOfLocale, TellsEnglishAndJapaneseFromTheRest) {
  struct {
    const char* locale;
    uint16_t language;
  } const cases[] = {
      {nullptr, kLanguageEnglish},
      {"", kLanguageEnglish},
      {"C", kLanguageEnglish},
      {"POSIX", kLanguageEnglish},
      {"C.UTF-8", kLanguageEnglish},
      {"en", kLanguageEnglish},
      {"en_US.UTF-8", kLanguageEnglish},
      {"en_GB", kLanguageEnglish},
      {"en@quot", kLanguageEnglish},
      {"ja", kLanguageJapanese},
      {"ja_JP.UTF-8", kLanguageJapanese},
      {"ja_JP.eucJP", kLanguageJapanese},
      {"ja_JP.SJIS", kLanguageJapanese},
      {"de_DE.UTF-8", kLanguageOther},
      {"fr", kLanguageOther},
      {"eng", kLanguageOther},
      {"japanese", kLanguageOther},
      {"Cx", kLanguageOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << (c.locale ? c.locale : "(null)");
  }
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG decides.
TEST(QuerySystemLanguage, TakesTheFirstLocaleVariableThatIsSet) {
  // The search stops at the first non-empty value, whatever its language: LC_MESSAGES
  // "de_DE.UTF-8" gives kLanguageOther although LANG is Japanese, and LC_ALL "C" gives English in
  // the same way.
  struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    uint16_t language;
  } const cases[] = {
      {nullptr, nullptr, nullptr, kLanguageEnglish},
      {"ja_JP.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", kLanguageJapanese},
      {"", "ja_JP.UTF-8", "de_DE.UTF-8", kLanguageJapanese},
      {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", kLanguageOther},
      {"", "", "ja_JP.UTF-8", kLanguageJapanese},
      {nullptr, nullptr, "de_DE.UTF-8", kLanguageOther},
      {"C", nullptr, "ja_JP.UTF-8", kLanguageEnglish},
      {"", "", "", kLanguageEnglish},
  };
  for (const auto& c : cases) {
    // Lives for one pass only, so it is destroyed before the next row's is made.
    ScopedLocale locale(c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(QuerySystemLanguage(), c.language);
  }
}

}  // namespace
