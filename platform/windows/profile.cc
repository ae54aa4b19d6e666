// SPDX-License-Identifier: Apache-2.0
// Profile strings on Windows: GetPrivateProfileStringA itself.
#include "platform/profile.h"

#include <string.h>
#include <windows.h>

uint32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                           uint32_t size, const char* path) {
  if (buffer == nullptr || size == 0) return 0;
  if (fallback == nullptr) fallback = "";
  // A null section or key would list the names instead of a value.
  if (path == nullptr || section == nullptr || key == nullptr) {
    size_t length = strlen(fallback);
    if (length > size - 1) length = size - 1;
    memcpy(buffer, fallback, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
  }
  return GetPrivateProfileStringA(section, key, fallback, buffer, size, path);
}
