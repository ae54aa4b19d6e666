// SPDX-License-Identifier: Apache-2.0
// Stand-ins for the platform services that the unit tests and the fuzz
// target watch or steer: message boxes, the platform family and the
// program's own path. Test builds link testing/platform_fakes.cc in place
// of platform/message_box.cc, platform/platform_family.cc and
// platform/module_path.cc; the shipped programs and libraries never see it.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/platform_family.h"

// The message boxes shown while `active`; otherwise they go to standard
// error as the real ones do.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
};
struct MessageBoxCapture {
  bool active = false;
  std::vector<MessageBoxRecord> boxes;
};
extern MessageBoxCapture g_message_box_capture;

// The family that QueryPlatformFamily answers while `active`; the older
// family, as on Linux, otherwise.
struct PlatformFamilyOverride {
  bool active = false;
  PlatformFamily family = PlatformFamily::kOlder;
};
extern PlatformFamilyOverride g_platform_family_override;

// The program file that ModuleFilePath names while `active`, to point the
// lookups beside it at a folder of the test's own; "" (unknown) otherwise.
struct ModulePathOverride {
  bool active = false;
  std::string path;
};
extern ModulePathOverride g_module_path_override;
