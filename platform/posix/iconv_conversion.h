// SPDX-License-Identifier: Apache-2.0
// Conversion between character sets with iconv, the one wrapper that the
// Linux side uses for the messages' texts and the CUPS job titles.
#pragma once

#include <string>

// Converts TEXT from the character set FROM to TO (iconv names) into *OUT.
// With REPLACEMENT null any byte that cannot be converted fails the whole
// text; otherwise each such byte becomes REPLACEMENT (text in TO). Returns
// 1, or 0 when iconv knows no such conversion or, without REPLACEMENT, a
// byte cannot be converted (*OUT is then left alone).
int ConvertCharacterSet(const char* text, const char* from, const char* to, const char* replacement,
                        std::string* out);
