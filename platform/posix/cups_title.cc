// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_title.h"

#include <strings.h>

#include "platform/posix/iconv_conversion.h"
#include "platform/text_conversion.h"
#include "platform/utf8.h"

namespace {

// Turns a document name into a job title: the text is converted to UTF-8 first, then checked and
// cut character by character, so that unconverted text is checked too.
constexpr size_t kMaxTitleOctets = 255;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsAsciiCodeset(const char* codeset) {
  return strcasecmp(codeset, "ANSI_X3.4-1968") == 0 || strcasecmp(codeset, "ASCII") == 0 ||
         strcasecmp(codeset, "US-ASCII") == 0;
}

}  // namespace

std::string TextCodeset() {
  std::string codeset = LocaleCharacterSet();
  if (codeset.empty() || IsAsciiCodeset(codeset.c_str())) codeset = "UTF-8";
  return codeset;
}

std::string CupsJobTitle(const char* title, const char* codeset) {
  // A character set that iconv does not know leaves the text as it stands.
  std::string converted = title;
  ConvertCharacterSet(title, codeset, "UTF-8", kReplacement, &converted);
  const uint8_t* text = reinterpret_cast<const uint8_t*>(converted.data());
  size_t size = converted.size();
  std::string result;
  for (size_t at = 0; at < size;) {
    size_t length = Utf8CharacterLength(text + at, size - at, nullptr);
    std::string piece;
    if (length == 0) {
      piece = kReplacement;
      // Only one byte is skipped, so reading resumes at the next one: C0 AF gives two
      // replacements.
      length = 1;
    } else if (IsControlByte(text[at])) {
      piece = " ";
    } else {
      piece.assign(converted, at, length);
    }
    // Stops at the first piece that does not fit whole: after 254 octets a two-octet character
    // would make 256, and no shorter one after it may take its place.
    if (result.size() + piece.size() > kMaxTitleOctets) break;
    result += piece;
    at += length;
  }
  return result;
}
