// SPDX-License-Identifier: Apache-2.0
// Profile strings: the values of an INI file, looked up as the Windows
// profile reader does where it matters. The file is lines of "[section]"
// and "key=value"; section and key names match without regard to case,
// the value is trimmed of surrounding white space and then of one matching
// pair of enclosing double or single quotes, the first matching key wins,
// and a missing file, section or key gives the caller's fallback.
// Values are bytes, passed through unconverted; ';' and ':' inside a value
// are part of it. Lines of any length are read.
#pragma once

#include <cstdint>

// Copies the value of KEY in SECTION of the INI file PATH, or FALLBACK (null:
// empty) when the file, the section or the key is missing, into BUFFER of
// SIZE bytes, cut so that it fits with its terminator. Returns the number of
// bytes copied, terminator not counted (0 when SIZE is 0).
uint32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                           uint32_t size, const char* path);
