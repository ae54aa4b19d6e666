// SPDX-License-Identifier: Apache-2.0
// The platform family on Windows: GetVersionExA's platform identifier, the
// NT platform meaning the NT family.
#include "platform/platform_family.h"

#include <windows.h>

PlatformFamily QueryPlatformFamily() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version)) return PlatformFamily::kOlder;
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT ? PlatformFamily::kNt
                                                       : PlatformFamily::kOlder;
}
