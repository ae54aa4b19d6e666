// The system keeps its two Japanese texts as code page 932 bytes; they are
// shown in the character set of the locale.
#pragma once

#include <string>

// Converts the code page 932 text CP932 to the locale's character set (the
// codeset of the first non-empty of LC_ALL, LC_CTYPE and LANG). Where no
// conversion is possible the text is given in UTF-8.
std::string Cp932ToLocale(const char* cp932);
