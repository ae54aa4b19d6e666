// SPDX-License-Identifier: Apache-2.0
// Fault injection inside the output copier's kernel copy and the output
// file's rename: with `fail_copy` every copy fails with EIO, and with
// `unreadable` so does the read that tells a failed read from a refused
// write; with `unsupported` every copy is refused as by an output that the
// kernel cannot copy to; with `fail_rename` the rename that completes an
// output file fails with EIO. The copies are counted. Linking this file puts
// its operations in place before the tests start; unset, they are the
// system's.
#pragma once

#include "platform/posix/output_copier.h"
#include "platform/posix/output_file.h"

struct KernelCopyFaults {
  bool fail_copy = false;
  bool unreadable = false;
  bool unsupported = false;  // every copy is refused with EINVAL, as by an output it cannot take
  bool fail_rename = false;
  int copy_calls = 0;
};
extern KernelCopyFaults g_kernel_copy_faults;

// The operations that consult g_kernel_copy_faults.
extern const KernelCopyOps kFaultyKernelCopyOps;
extern const OutputFileOps kFaultyOutputFileOps;
