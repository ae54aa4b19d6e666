// SPDX-License-Identifier: Apache-2.0
#include "testing/kernel_copy_faults.h"

#include <errno.h>

// Stands between the output code and the system's operations: each wrapper consults
// g_kernel_copy_faults on every call, then either fails with errno set or passes the call on. A
// test can therefore switch faults on and off while it runs.
KernelCopyFaults g_kernel_copy_faults;

namespace {

int64_t CopyFaulty(int in, int64_t* from, int out, uint32_t count) {
  g_kernel_copy_faults.copy_calls++;
  if (g_kernel_copy_faults.fail_copy || g_kernel_copy_faults.unsupported) {
    // With both flags set, fail_copy wins and the error is EIO.
    errno = g_kernel_copy_faults.fail_copy ? EIO : EINVAL;
    return -1;
  }
  return kSystemKernelCopyOps.copy(in, from, out, count);
}

int ProbeFaulty(int in, int64_t offset) {
  if (g_kernel_copy_faults.unreadable) {
    errno = EIO;
    return -1;
  }
  return kSystemKernelCopyOps.probe(in, offset);
}

int RenameFaulty(const char* from, const char* to) {
  if (g_kernel_copy_faults.fail_rename) {
    errno = EIO;
    return -1;
  }
  return kSystemOutputFileOps.rename(from, to);
}

}  // namespace

const KernelCopyOps kFaultyKernelCopyOps = {.copy = CopyFaulty, .probe = ProbeFaulty};
const OutputFileOps kFaultyOutputFileOps = {.rename = RenameFaulty};

namespace {

// Initializing this constant is what assigns both operation pointers.
const bool kInstalled =
    (g_kernel_copy_ops = &kFaultyKernelCopyOps, g_output_file_ops = &kFaultyOutputFileOps, true);

}  // namespace
