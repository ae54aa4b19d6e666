// SPDX-License-Identifier: Apache-2.0
#include "fuzz/fuzz_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

void Check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "fuzz: broken check: %s\n", what);
  abort();
}

namespace {

std::string g_folder;

void RemoveFolder() {
  unlink((g_folder + "/job.spl").c_str());
  rmdir(g_folder.c_str());
}

}  // namespace

const std::string& SpoolFolder() {
  if (!g_folder.empty()) return g_folder;
  struct stat info;
  const char* base = getenv("TMPDIR");
  if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  } else if (base == nullptr || base[0] == '\0') {
    base = "/tmp";
  }
  std::string pattern = std::string(base) + "/zedron-fuzz-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr, "a folder for the spool file");
  g_folder = pattern;
  atexit(RemoveFolder);
  return g_folder;
}

void WriteSpoolFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0, "the spool file can be made");
  size_t done = 0;
  while (done < size) {
    ssize_t written = write(fd, data + done, size - done);
    Check(written > 0, "the spool file can be written");
    done += static_cast<size_t>(written);
  }
  close(fd);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got <= 0) break;
    out->insert(out->end(), chunk, chunk + got);
  }
  close(fd);
  return true;
}
