// SPDX-License-Identifier: Apache-2.0
#include "platform/module_path.h"

#include <stdlib.h>

// Resolves the kernel's link to the running executable, or returns "" on failure.
std::string ModuleFilePath() {
  char* resolved = realpath("/proc/self/exe", nullptr);
  if (resolved == nullptr) return "";
  std::string path = resolved;
  free(resolved);
  return path;
}
