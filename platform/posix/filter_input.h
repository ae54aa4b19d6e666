// SPDX-License-Identifier: Apache-2.0
// The CUPS filter's process services: its copy of a spool file that comes
// on standard input, and its signals. The job needs random access, so a
// spool file read from a pipe is first copied to a temporary file in
// $TMPDIR (or /tmp). The copy is removed when the filter ends, also when the
// print system cancels the job with SIGTERM, which ends the filter at once.
#pragma once

#include <string>

// Copies everything that can be read from IN to a new temporary file and
// gives its path in *PATH. Returns 1, or 0 with the system's error number in
// *ERROR and no file left behind; an input longer than the largest spool
// file fails with EFBIG.
int CopyInputToTempFile(int in, std::string* path, int* error);
// Removes the temporary file, when there is one.
void RemoveTempFile();
// Makes SIGTERM end the process at once with exit status 1, the temporary
// file removed, and makes a write to a closed pipe fail instead of ending
// the process. Returns 1, or 0 when a handler cannot be installed.
int HandleFilterSignals();
