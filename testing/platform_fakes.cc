// SPDX-License-Identifier: Apache-2.0
#include "testing/platform_fakes.h"

#include <stdio.h>

// While an override's `active` is set, the matching fake records or answers from that global;
// otherwise it falls back to fixed behaviour. These globals outlive a test, so whoever turns one
// on must reset it.
MessageBoxCapture g_message_box_capture;
PlatformFamilyOverride g_platform_family_override;
ModulePathOverride g_module_path_override;

void ShowMessageBox(const char* text, const char* caption) {
  if (caption == nullptr) caption = "Error";
  if (text == nullptr) text = "";
  // A std::string cannot be built from null, hence the replacements above.
  if (g_message_box_capture.active) {
    g_message_box_capture.boxes.push_back({caption, text});
    return;
  }
  fprintf(stderr, "%s\n%s\n", caption, text);
}

PlatformFamily QueryPlatformFamily() {
  if (g_platform_family_override.active) return g_platform_family_override.family;
  return PlatformFamily::kOlder;
}

std::string ModuleFilePath() {
  return g_module_path_override.active ? g_module_path_override.path : std::string();
}
