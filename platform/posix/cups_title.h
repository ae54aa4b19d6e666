// SPDX-License-Identifier: Apache-2.0
// The title of a CUPS job: the document's name, which comes in the
// locale's character set and may hold anything, as the UTF-8 text of at
// most 255 octets that IPP asks for.
#pragma once

#include <string>

// The character set of the texts that the CUPS printer is given: the
// locale's, where ASCII (as in the C locale) counts as UTF-8, which holds it.
std::string TextCodeset();
// The job title for the document title TITLE, whose text is in the character
// set CODESET (an iconv name; one it does not know is taken as UTF-8): UTF-8,
// with each byte that cannot be converted as U+FFFD and each control
// character as a space, cut on a character boundary to at most 255 octets.
std::string CupsJobTitle(const char* title, const char* codeset);
