// SPDX-License-Identifier: Apache-2.0
#include "platform/text_conversion.h"

#include <iconv.h>
#include <langinfo.h>
#include <string.h>
#include <wchar.h>

namespace {

// Converts TEXT from FROM to TO whole; false when any byte cannot be.
bool Convert(const char* text, const char* from, const char* to, std::string* out) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  size_t in_left = strlen(text);
  char* in = const_cast<char*>(text);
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

std::string LocaleCharacterSet() { return nl_langinfo(CODESET); }

size_t LocaleCharacterLength(const char* text, size_t remaining) {
  mbstate_t state{};
  size_t length = mbrlen(text, remaining, &state);
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
    return 1;
  }
  return length;
}

std::string Cp932ToLocale(const char* cp932) {
  std::string shown;
  std::string codeset = LocaleCharacterSet();
  if (Convert(cp932, "CP932", codeset.c_str(), &shown)) return shown;
  if (Convert(cp932, "CP932", "UTF-8", &shown)) return shown;
  return cp932;
}

std::string Utf8ToLocale(const char* utf8) {
  std::string shown;
  std::string codeset = LocaleCharacterSet();
  if (Convert(utf8, "UTF-8", codeset.c_str(), &shown)) return shown;
  return utf8;
}
