// SPDX-License-Identifier: Apache-2.0
// The ANSI code page on Windows: paths are stepped through with its lead
// bytes (IsDBCSLeadByte, CharNextA), and the system's Japanese texts are
// converted from code page 932 to it.
#include "platform/text_conversion.h"

#include <windows.h>

namespace {

// TEXT converted from code page FROM to code page TO whole; false when a
// character has no form in TO.
bool Convert(const char* text, UINT from, UINT to, std::string* out) {
  int wide_length = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, -1, wide.data(), wide_length);
  BOOL lossy = FALSE;
  BOOL* lossy_flag = to == CP_UTF8 ? nullptr : &lossy;
  DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int length = WideCharToMultiByte(to, flags, wide.c_str(), -1, nullptr, 0, nullptr, lossy_flag);
  if (length <= 0 || lossy) return false;
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(to, flags, wide.c_str(), -1, result.data(), length, nullptr, lossy_flag);
  if (lossy) return false;
  result.resize(static_cast<size_t>(length) - 1);  // the terminator
  *out = result;
  return true;
}

}  // namespace

std::string LocaleCharacterSet() { return "CP" + std::to_string(GetACP()); }

size_t LocaleCharacterLength(const char* text, size_t remaining) {
  if (remaining < 2 || !IsDBCSLeadByte(static_cast<BYTE>(text[0]))) return 1;
  size_t length = static_cast<size_t>(CharNextA(text) - text);
  return length == 0 || length > remaining ? 1 : length;
}

std::string Cp932ToLocale(const char* cp932) {
  if (GetACP() == 932) return cp932;
  std::string shown;
  if (Convert(cp932, 932, CP_ACP, &shown)) return shown;
  if (Convert(cp932, 932, CP_UTF8, &shown)) return shown;
  return cp932;
}

// The message file's texts are in the ANSI code page already on Windows (the
// build converts them); a text that is valid UTF-8 and has a form in the
// code page is converted, any other stands as it is.
std::string Utf8ToLocale(const char* utf8) {
  std::string shown;
  if (GetACP() != CP_UTF8 && Convert(utf8, CP_UTF8, CP_ACP, &shown)) return shown;
  return utf8;
}
