// SPDX-License-Identifier: Apache-2.0
// The failure message: one message box whose text comes from the message
// file QKT_UMPD.ini (UTF-8) beside the program, in the section of the system's
// language ("ENGLISH" or "JAPANESE"), under the status written in lowercase
// hexadecimal ("a" for status 10, "ffff" for 65535). Without the file, the
// section or the key the language's own fallback text is shown. Any other
// language shows the English texts, so that a failure is always stated.
#pragma once

#include <cstdint>
#include <string>

#include "stream/status.h"

inline constexpr char kMessageFileName[] = "QKT_UMPD.ini";
inline constexpr char kEnglishFallbackText[] = "An unknown error occurred.";
// The Japanese fallback "an unknown error occurred", in code page 932.
inline constexpr char kJapaneseFallbackText[] =
    "\x8C\xB4\x88\xF6\x95\x73\x96\xBE\x82\xCC\x83\x47\x83\x89\x81\x5B"
    "\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// The texts are cut to fit this buffer, terminator included.
inline constexpr unsigned kMessageTextSize = 1024;
// A key holds up to eight digits and its terminator.
inline constexpr unsigned kStatusKeySize = 9;

// Writes STATUS, taken as an unsigned 32-bit number, in lowercase
// hexadecimal without leading zeros into KEY ("0" for 0, "ffffffff" for -1).
void FormatStatusKey(StatusCode status, char (&key)[kStatusKeySize]);
// The message text for STATUS, in the locale's character set: what
// ShowErrorMessage shows.
std::string ErrorMessageText(StatusCode status);
// The message text for STATUS in LANGUAGE (platform/language.h), whatever
// the locale's: a server's job messages are English.
std::string ErrorMessageTextIn(StatusCode status, uint16_t language);
// Shows the message for *STATUS and returns when the box is dismissed.
// Returns 1.
int ShowErrorMessage(const StatusCode* status);
