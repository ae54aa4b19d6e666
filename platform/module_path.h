// SPDX-License-Identifier: Apache-2.0
// The program's own file: its real executable, symbolic links resolved, so
// that the files installed beside it are found however it was started.
#pragma once

#include <string>

// Returns the full path of the program's executable, or "" when the system
// cannot tell it. Paths of any length are returned whole.
std::string ModuleFilePath();
