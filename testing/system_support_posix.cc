// SPDX-License-Identifier: Apache-2.0
// The tests' support on Linux: temporary folders, a child process without
// memory, and the kernel copy's fault injection.
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "sender/block_buffer.h"
#include "testing/kernel_copy_faults.h"
#include "testing/test_support.h"

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zedron-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void ResetSystemFaults() {
  g_kernel_copy_ops = &kFaultyKernelCopyOps;
  g_kernel_copy_faults = KernelCopyFaults{};
}

// The last block that RunWithoutMemory took.
static void* volatile g_memory_taken = nullptr;

int RunWithoutMemory(const std::function<int()>& body) {
  long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  bool measured = fscanf(statm, "%ld", &pages) == 1;
  fclose(statm);
  if (!measured) return -1;
  rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct rlimit address_space = {limit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(100);
    // Each block is kept through a volatile slot: a compiler may drop an
    // allocation whose address goes nowhere, and then the loop would never
    // use the memory up.
    for (void* block = malloc(kBlockSize); block != nullptr; block = malloc(kBlockSize)) {
      g_memory_taken = block;
    }
    _exit(body());
  }
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}
