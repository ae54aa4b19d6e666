// SPDX-License-Identifier: Apache-2.0
#include "printer-app/spool_type.h"

#include <string.h>

#include "spool_type_rule.h"

namespace {

// Whether the SIZE bytes at BYTES begin with the N bytes of PATTERN.
bool BeginsWith(const uint8_t* bytes, size_t size, const uint8_t* pattern, size_t n) {
  return size >= n && memcmp(bytes, pattern, n) == 0;
}

}  // namespace

bool IsSpoolFileContent(const uint8_t* bytes, size_t size) {
  constexpr size_t marker_size = sizeof(kRuleStartMarker);
  if (BeginsWith(bytes, size, kRuleStartMarker, marker_size)) return true;
  if (!BeginsWith(bytes, size, kRulePrefixSignature, sizeof(kRulePrefixSignature))) return false;
  size_t window = size < kRuleMarkerWindow ? size : kRuleMarkerWindow;
  // The whole marker must fit in the window: 3 bytes in 4096 give 4093 as the last start.
  for (size_t at = 0; at + marker_size <= window; at++) {
    if (memcmp(bytes + at, kRuleStartMarker, marker_size) == 0) return true;
  }
  return false;
}
