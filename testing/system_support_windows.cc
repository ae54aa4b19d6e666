// SPDX-License-Identifier: Apache-2.0
// The tests' support on Windows: temporary folders. Windows has no fault
// injection of its own to reset.
#include <windows.h>

#include <filesystem>
#include <string>

#include "testing/test_support.h"

TempDir::TempDir() {
  char base[MAX_PATH + 1] = {};
  DWORD length = GetTempPathA(sizeof(base), base);
  if (length == 0 || length > MAX_PATH) return;
  for (unsigned attempt = 0; attempt < 1000; attempt++) {
    std::string candidate = std::string(base) + "zedron-" + std::to_string(GetCurrentProcessId()) +
                            "-" + std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void ResetSystemFaults() {}
