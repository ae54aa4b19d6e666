// SPDX-License-Identifier: Apache-2.0
// Fault injection inside the file printer's kernel copy: with `fail_copy`
// every copy fails with EIO, and with `unreadable` so does the read that
// tells a failed read from a refused write; with `unsupported` every copy is
// refused as by an output that the kernel cannot copy to. The copies are
// counted. Linking this file puts
// its operations in place before the tests start; unset, they are the system's.
#pragma once

#include "platform/posix/file_printer.h"

struct KernelCopyFaults {
  bool fail_copy = false;
  bool unreadable = false;
  bool unsupported = false;  // every copy is refused with EINVAL, as by an output it cannot take
  int copy_calls = 0;
};
extern KernelCopyFaults g_kernel_copy_faults;

// The operations that consult g_kernel_copy_faults.
extern const KernelCopyOps kFaultyKernelCopyOps;
