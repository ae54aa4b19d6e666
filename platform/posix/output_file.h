// SPDX-License-Identifier: Apache-2.0
// The file that takes a document, for a file printer or an output file. A
// regular file is written whole or not at all: the document goes to a
// hidden temporary file in the same folder (".NAME.PID-NNNNNN"), held under
// an exclusive flock while it is written, renamed over the file when the
// document is completed and removed when it is abandoned; the temporary
// files of the same file whose lock is free (left by a killed run) are
// removed. A path that is a symbolic link has its target replaced; an
// existing file keeps its mode and owner. A device, FIFO or other file that
// is not regular is written directly, as is a writable file in a folder
// that takes no new file.
#pragma once

#include <string>

// Opens the file that takes a document for PATH, without waiting for a
// FIFO to be read. Returns the descriptor, in blocking mode, with the
// temporary file's name in *TEMP_PATH ("" when PATH's file is written
// directly) and the file that it replaces in *TARGET; or -1 with errno set.
int CreateOutputFile(const char* path, std::string* temp_path, std::string* target);
// Completes the document opened as FD: a temporary file TEMP_PATH (not "")
// is closed and renamed over TARGET (not synced to the disk: the rename
// alone keeps a failed job from touching TARGET). Returns 1, or 0 with
// errno set, the temporary file then removed.
int CommitOutputFile(int fd, const std::string& temp_path, const std::string& target);
// Abandons the document opened as FD: a temporary file TEMP_PATH is removed.
void DiscardOutputFile(int fd, const std::string& temp_path);

// The rename that puts a completed temporary file in place: the system's
// own, or a test build's that makes it fail (testing/kernel_copy_faults.h).
struct OutputFileOps {
  // Renames FROM over TO. Returns 0, or -1 with errno set.
  int (*rename)(const char* from, const char* to);
};
extern const OutputFileOps kSystemOutputFileOps;
extern const OutputFileOps* g_output_file_ops;
