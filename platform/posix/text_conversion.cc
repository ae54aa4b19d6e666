// SPDX-License-Identifier: Apache-2.0
#include "platform/text_conversion.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <string.h>
#include <wchar.h>

#include "platform/posix/iconv_conversion.h"

// Works in rounds: each fills a 1024-byte chunk and appends it to the result, first for the input
// and then once more to flush the shift state of a stateful character set. With a null
// replacement, the first unconvertible byte makes the whole call return 0 and leaves out
// untouched, which the callers below rely on to try another character set.
int ConvertCharacterSet(const char* text, const char* from, const char* to, const char* replacement,
                        std::string* out) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  std::string result;
  char* in = const_cast<char*>(text);
  size_t in_left = strlen(text);
  char chunk[1024];
  bool flushing = false;  // all input is taken; what remains is the shift state
  bool failed = false;
  while (true) {
    char* next = chunk;
    size_t out_left = sizeof(chunk);
    size_t done = flushing ? iconv(converter, nullptr, nullptr, &next, &out_left)
                           : iconv(converter, &in, &in_left, &next, &out_left);
    // errno is taken at once, because the append that follows may allocate and change it.
    int failure = done == static_cast<size_t>(-1) ? errno : 0;
    result.append(chunk, sizeof(chunk) - out_left);
    // E2BIG only means that the chunk is full. iconv has already moved in and in_left past what it
    // converted, so the next round resumes there.
    if (failure == E2BIG) continue;
    if (failure != 0 && !flushing && in_left > 0 && replacement != nullptr) {
      // An invalid or cut-short sequence: replace one byte and go on.
      result += replacement;
      in++;
      in_left--;
      // Puts the converter back in its initial state, so that the bad sequence does not affect the
      // bytes after it.
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (failure != 0) {
      failed = replacement == nullptr;
      break;
    }
    if (flushing) break;
    flushing = true;
  }
  iconv_close(converter);
  if (failed) return 0;
  *out = result;
  return 1;
}

std::string LocaleCharacterSet() { return nl_langinfo(CODESET); }

size_t LocaleCharacterLength(const char* text, size_t remaining) {
  mbstate_t state{};
  size_t length = mbrlen(text, remaining, &state);
  // mbrlen gives -1 for an invalid sequence, -2 for a cut-off one and 0 for a null byte. Answering
  // 1 for these keeps a caller that steps by the result moving forward.
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
    return 1;
  }
  return length;
}

std::string Cp932ToLocale(const char* cp932) {
  std::string shown;
  std::string codeset = LocaleCharacterSet();
  if (ConvertCharacterSet(cp932, "CP932", codeset.c_str(), nullptr, &shown)) return shown;
  if (ConvertCharacterSet(cp932, "CP932", "UTF-8", nullptr, &shown)) return shown;
  return cp932;
}

std::string Utf8ToLocale(const char* utf8) {
  std::string shown;
  std::string codeset = LocaleCharacterSet();
  if (ConvertCharacterSet(utf8, "UTF-8", codeset.c_str(), nullptr, &shown)) return shown;
  return utf8;
}
