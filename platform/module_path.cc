/*
 * Resolves /proc/self/exe with realpath on each call, unless an active override supplies the path
 * instead.
 */
#include "platform/module_path.h"

#include <stdlib.h>

ModulePathOverride g_module_path_override;

std::string ModuleFilePath() {
  if (g_module_path_override.active) return g_module_path_override.path;
  char* resolved = realpath("/proc/self/exe", nullptr);
  if (resolved == nullptr) return "";
  std::string path = resolved;
  free(resolved);
  return path;
}
