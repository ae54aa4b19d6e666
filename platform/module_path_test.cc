/*
 * Checks both sources of the path: the real executable, free of symbolic links, and the global
 * override, returned as given.
 */
#include "platform/module_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(ModuleFilePath, IsTheRealExecutable) {
  g_module_path_override = ModulePathOverride{};
  std::string path = ModuleFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "unit_tests");
  char* resolved = realpath(path.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(path, resolved);  // no symbolic link left in it
  free(resolved);
}

TEST(ModuleFilePath, TestsCanNameAnotherFile) {
  g_module_path_override.active = true;
  g_module_path_override.path = "/some/folder/zedron";
  EXPECT_EQ(ModuleFilePath(), "/some/folder/zedron");
  // The override is global, so it is cleared to keep later tests on the real path.
  g_module_path_override = ModulePathOverride{};
}

}  // namespace
