// The character set of the process's locale, which stands for the system's
// ANSI code page: the front end sets LC_CTYPE from the environment once at
// start. Paths are walked by its characters, and the system's two Japanese
// texts, kept as code page 932 bytes, are shown in it.
#pragma once

#include <langinfo.h>
#include <stddef.h>

#include <string>

// The name of the locale's character set, as nl_langinfo(CODESET) gives it
// ("UTF-8", "SHIFT_JIS", "ANSI_X3.4-1968" in the C locale). Defined here so
// that the program and both libraries, each of which holds its own copy,
// read it the one way.
inline std::string LocaleCharacterSet() { return nl_langinfo(CODESET); }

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
