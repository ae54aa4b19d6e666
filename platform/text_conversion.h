// SPDX-License-Identifier: Apache-2.0
// The system's ANSI code page; on Linux the character set of the process's
// locale stands for it (the front end sets LC_CTYPE from the environment once
// at start). Paths are walked by its characters, and the system's two Japanese
// texts, kept as code page 932 bytes, are shown in it.
#pragma once

#include <stddef.h>

#include <string>

// The name of the character set: on Linux the locale's, as
// nl_langinfo(CODESET) gives it ("UTF-8", "SHIFT_JIS", "ANSI_X3.4-1968" in
// the C locale); on Windows the ANSI code page ("CP932").
std::string LocaleCharacterSet();

// The length in bytes of the locale's character that starts at TEXT, which
// has REMAINING bytes left (at least 1): 1 for a single-byte character, an
// invalid or cut-off sequence, or a null byte.
size_t LocaleCharacterLength(const char* text, size_t remaining);

// Converts the code page 932 text CP932 to the locale's character set.
// Where no conversion is possible the text is given in UTF-8.
std::string Cp932ToLocale(const char* cp932);
// Converts the UTF-8 text UTF8 (the message file's) to the locale's
// character set. A text that is not valid UTF-8, or that the character set
// cannot hold, is given as it stands.
std::string Utf8ToLocale(const char* utf8);
