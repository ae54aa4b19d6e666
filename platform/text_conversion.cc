/*
 * Shows code page 932 texts in the character set that the environment names, using iconv.
 * Cp932ToLocale takes the codeset from the locale variables, tries a strict conversion to it, then
 * one to UTF-8, and at last returns the bytes as they came. A failed conversion leaves its output
 * alone, so the attempts can share one string.
 */
#include "platform/text_conversion.h"

#include <iconv.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The codeset named by the locale, or "" when it names none.
std::string LocaleCodeset() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    const char* dot = strchr(value, '.');
    // The first variable that is set decides, even without a codeset: LC_ALL=C gives "" although
    // LANG may name one. From ja_JP.eucJP@x the result is eucJP.
    if (dot == nullptr) return "";
    std::string codeset = dot + 1;
    size_t modifier = codeset.find('@');
    if (modifier != std::string::npos) codeset.resize(modifier);
    return codeset;
  }
  return "";
}

// Converts TEXT from FROM to TO whole; false when any byte cannot be.
bool Convert(const char* text, const char* from, const char* to, std::string* out) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  size_t in_left = strlen(text);
  char* in = const_cast<char*>(text);
  // Four output bytes for each input byte, plus 16 for shift sequences: 3 bytes get 28. Running
  // out of room counts as failure.
  std::string result(in_left * 4 + 16, '\0');
  char* next = result.data();
  size_t out_left = result.size();
  bool ok = iconv(converter, &in, &in_left, &next, &out_left) != static_cast<size_t>(-1) &&
            iconv(converter, nullptr, nullptr, &next, &out_left) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!ok) return false;
  result.resize(result.size() - out_left);
  *out = result;
  return true;
}

}  // namespace

std::string Cp932ToLocale(const char* cp932) {
  std::string shown;
  std::string codeset = LocaleCodeset();
  if (!codeset.empty() && Convert(cp932, "CP932", codeset.c_str(), &shown)) return shown;
  if (Convert(cp932, "CP932", "UTF-8", &shown)) return shown;
  return cp932;
}
