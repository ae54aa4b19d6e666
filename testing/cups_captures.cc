// SPDX-License-Identifier: Apache-2.0
#include "testing/cups_captures.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <utility>

// Reads back a capture folder: CaptureFiles picks out the job files and orders their paths, and
// CapturedJobs loads the contents from a given index on.
std::vector<std::string> CaptureFiles(const std::string& capture_dir) {
  std::vector<std::pair<int, std::string>> numbered;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(capture_dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("job-", 0) != 0) continue;
    numbered.emplace_back(atoi(name.c_str() + 4), entry.path().string());
  }
  // The pairs compare by number first, so job-10 follows job-9; by name it would come before
  // job-2.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> files;
  for (const auto& [number, path] : numbered) files.push_back(path);
  return files;
}

// A FIRST at or past the count of files gives an empty list.
std::vector<Bytes> CapturedJobs(const std::string& capture_dir, size_t first) {
  std::vector<std::string> files = CaptureFiles(capture_dir);
  std::vector<Bytes> captures;
  for (size_t i = first; i < files.size(); i++) captures.push_back(ReadFileBytes(files[i]));
  return captures;
}
