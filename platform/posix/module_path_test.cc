// SPDX-License-Identifier: Apache-2.0
#include "platform/module_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// Checks that the path is absolute, ends in this test program's name and stays the same when
// resolved again.
TEST(ModuleFilePath, IsTheRealExecutable) {
  std::string path = ModuleFilePath();
  // Stops here when empty, before path[0] is examined.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "module_path_tests");
  char* resolved = realpath(path.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(path, resolved);  // no symbolic link left in it
  free(resolved);
}

}  // namespace
