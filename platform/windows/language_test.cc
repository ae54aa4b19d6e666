// SPDX-License-Identifier: Apache-2.0
// The language and the ANSI code page as Windows reports them from the
// locale that Wine is started in. The test script runs this group once per
// locale (C, ja_JP.UTF-8, de_DE.UTF-8) and names the language and code page
// it expects in ZEDRON_EXPECTED_LANGUAGE and ZEDRON_EXPECTED_CODE_PAGE; run
// without them, the group is skipped.
#include "platform/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "platform/platform_family.h"
#include "platform/text_conversion.h"

namespace {

// "ファイル" in code page 932 and in UTF-8.
constexpr char kFileCp932[] = "\x83\x74\x83\x40\x83\x43\x83\x8B";
constexpr char kFileUtf8[] = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB";

TEST(WindowsLocale, LanguageAndCodePageFollowTheLocale) {
  const char* language = getenv("ZEDRON_EXPECTED_LANGUAGE");
  const char* code_page = getenv("ZEDRON_EXPECTED_CODE_PAGE");
  if (language == nullptr || code_page == nullptr) GTEST_SKIP() << "no locale named";
  EXPECT_EQ(QuerySystemLanguage(), strtoul(language, nullptr, 0));
  EXPECT_EQ(LocaleCharacterSet(), std::string("CP") + code_page);
  // The Japanese texts pass unchanged under 932, and are given in UTF-8
  // where the code page has no form for them.
  std::string shown = Cp932ToLocale(kFileCp932);
  EXPECT_EQ(shown, GetACP() == 932 ? kFileCp932 : kFileUtf8);
}

TEST(WindowsPlatformFamily, IsTheNtFamily) {
  EXPECT_EQ(QueryPlatformFamily(), PlatformFamily::kNt);
}

}  // namespace
