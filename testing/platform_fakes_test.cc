// SPDX-License-Identifier: Apache-2.0
#include "testing/platform_fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An active override decides ModuleFilePath's answer; EXPECT_EQ carries on after a mismatch, so
// the process-wide override is still reset.
TEST(ModuleFilePath, TestsCanNameAnotherFile) {
  g_module_path_override.active = true;
  g_module_path_override.path = "/some/folder/zedron";
  EXPECT_EQ(ModuleFilePath(), "/some/folder/zedron");
  g_module_path_override = ModulePathOverride{};
}

}  // namespace
