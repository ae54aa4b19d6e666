// SPDX-License-Identifier: Apache-2.0
// Replays saved fuzz inputs: every file named on the command line, and every
// file of every folder named there (in name order), goes once through the
// fuzz target. A broken check aborts the replay; a run that finds no input
// fails, so that a wrong folder is noticed.
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Adds PATH, or the regular files of the folder PATH, to INPUTS.
void CollectInputs(const std::filesystem::path& path, std::vector<std::filesystem::path>* inputs) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    inputs->push_back(path);
    return;
  }
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  inputs->insert(inputs->end(), found.begin(), found.end());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; i++) CollectInputs(argv[i], &inputs);
  if (inputs.empty()) {
    fprintf(stderr, "%s: no inputs; name files or folders of saved inputs\n", name.c_str());
    return 1;
  }
  for (const std::filesystem::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      fprintf(stderr, "%s: cannot read %s\n", name.c_str(), input.c_str());
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  printf("%s: %zu inputs replayed\n", name.c_str(), inputs.size());
  return 0;
}
