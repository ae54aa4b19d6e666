// SPDX-License-Identifier: Apache-2.0
// Fault injection for the spool file: a table of spool-file operations that
// fails the calls a test names and passes every other to the system's own.
// Linking this file puts the table in place before the tests start.
#pragma once

#include "platform/spool_file.h"

// A call numbered from 0 in order of calls of its kind fails; -1 fails none.
// Counters run while `armed` is set.
struct SpoolFileFaults {
  bool armed = false;
  int fail_read = -1;  // ReadSpoolFile, ReadSpoolFileAt and LendSpoolFile count together
  int fail_seek = -1;
  bool fail_open = false;  // the locked and the unlocked open alike
  bool fail_size = false;
  bool fail_close = false;
  bool fail_delete = false;
  uint32_t open_error = kErrorAccessDenied;
  uint32_t delete_error = kErrorAccessDenied;
  int reads = 0;
  int seeks = 0;
};
extern SpoolFileFaults g_spool_file_faults;

// The operations that calls which do not fail pass to: the system's, or a
// test's own (testing/memory_spool_file.h).
extern const SpoolFileOps* g_spool_file_ops_beneath;
// The operations that consult g_spool_file_faults.
extern const SpoolFileOps kFaultySpoolFileOps;
