// SPDX-License-Identifier: Apache-2.0
#include "shared/request_text.h"

namespace {

// Reads one range of a page-ranges text, N, N-M, N- or -M, up to the comma
// or the end. Returns 1, or 0 when it is malformed.
int ReadPageSpan(const char** text, PageSpan* span) {
  const char* at = *text;
  bool has_first = ReadDecimalNumber(&at, &span->first) == 1;
  if (!has_first) span->first = 1;
  if (*at == '-') {
    at++;
    if (!ReadDecimalNumber(&at, &span->last)) {
      if (!has_first) return 0;
      span->last = UINT32_MAX;
    }
  } else {
    if (!has_first) return 0;
    span->last = span->first;
  }
  if (span->first == 0 || span->last < span->first) return 0;
  *text = at;
  return 1;
}

}  // namespace

int ReadDecimalNumber(const char** text, uint32_t* number) {
  const char* at = *text;
  if (*at < '0' || *at > '9') return 0;
  uint32_t value = 0;
  for (; *at >= '0' && *at <= '9'; at++) {
    uint32_t digit = static_cast<uint32_t>(*at - '0');
    value = value > (UINT32_MAX - digit) / 10 ? UINT32_MAX : value * 10 + digit;
  }
  *text = at;
  *number = value;
  return 1;
}

int ReadPageRanges(const char* text, std::vector<PageSpan>* ranges) {
  std::vector<PageSpan> read;
  const char* at = text;
  for (;;) {
    PageSpan span;
    if (!ReadPageSpan(&at, &span)) return 0;
    read.push_back(span);
    if (*at == '\0') break;
    if (*at != ',') return 0;
    at++;
  }
  *ranges = std::move(read);
  return 1;
}
