// SPDX-License-Identifier: Apache-2.0
// The program's own file on Windows: GetModuleFileNameA for the process's
// executable, asked again with a larger buffer until the path fits.
#include "platform/module_path.h"

#include <windows.h>

std::string ModuleFilePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 0x10000) return "";  // no path of Windows is longer
    path.resize(path.size() * 2);
  }
}
