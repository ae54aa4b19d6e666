// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/service_paths.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Tries up to three places in turn: the fixed path for root, the home folder if its .config can be
// made or mkdir reports EEXIST, then the temporary folder, where the user's number keeps users
// apart.
std::string ServiceFilePath(const char* program, const char* root_path, const char* user_suffix) {
  if (getuid() == 0) return root_path;
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    std::string config = std::string(home) + "/.config";
    if (mkdir(config.c_str(), 0700) == 0 || errno == EEXIST) {
      return config + "/" + program + user_suffix;
    }
  }
  const char* temp = getenv("TMPDIR");
  return std::string(temp != nullptr && temp[0] != '\0' ? temp : "/tmp") + "/" + program +
         std::to_string(getuid()) + user_suffix;
}
