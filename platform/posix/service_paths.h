// SPDX-License-Identifier: Apache-2.0
// Where a long-running service of the system keeps its files when it is not
// told: the system's folders for root, the user's ~/.config otherwise.
#pragma once

#include <string>

// The path of a file or folder of the service PROGRAM: ROOT_PATH when run
// as root; else ~/.config/PROGRAM followed by USER_SUFFIX (~/.config is
// made when missing); else, without a home folder, the temporary folder's
// PROGRAM, the user's number and USER_SUFFIX.
std::string ServiceFilePath(const char* program, const char* root_path, const char* user_suffix);
