// SPDX-License-Identifier: Apache-2.0
// The file printer: each document replaces the printer's file. A regular
// file is written whole or not at all: the document goes to a temporary file
// in the same folder, renamed over the file when the document is completed
// and removed when it is abandoned. A path that is a symbolic link has its
// target replaced; an existing file keeps its mode. A device, FIFO or other
// file that is not regular is written directly, as is a writable file in a
// folder that takes no new file. A file that cannot be opened, written or
// closed is reported with its path (SpoolerReportFile).
//
// A regular file gathers the document's bytes, written ones and those read
// from another file alike, in a buffer of 512 KiB that goes out in one
// write when it is full, when the document is flushed (SpoolerFlush) and
// when it ends: a job of many small pages costs a few large writes, not two
// system calls a page. Any other file takes written bytes at once and bytes
// from another file by sendfile, or through the buffer where the kernel
// cannot copy to it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/printer.h"

// Printer names of this kind begin with this prefix; the rest is the path.
inline constexpr char kFilePrinterPrefix[] = "file:";

extern const PrinterKind kFilePrinterKind;

// Opens the file that takes a document for PATH, as the file printer does,
// without waiting for a FIFO to be read. A temporary file is held under an
// exclusive flock while it is written; the temporary files for the same
// file whose lock is free (left by a killed run) are removed. Returns the descriptor, in blocking
// mode, with the temporary file's name in *TEMP_PATH ("" when PATH's file is
// written directly) and the file that it replaces in *TARGET; or -1 with
// errno set.
int CreateOutputFile(const char* path, std::string* temp_path, std::string* target);
// Completes the document opened as FD: a temporary file TEMP_PATH (not "")
// is closed and renamed over TARGET (not synced to the disk: the rename
// alone keeps a failed job from touching TARGET). Returns 1, or 0 with errno
// set, the temporary file then removed.
int CommitOutputFile(int fd, const std::string& temp_path, const std::string& target);
// Abandons the document opened as FD: a temporary file TEMP_PATH is removed.
void DiscardOutputFile(int fd, const std::string& temp_path);
// Sets COPIER up for the output FD: a regular file gathers its bytes when
// GATHER is true; anything else takes bytes from a file by sendfile.
void StartOutputCopier(OutputCopier* copier, int fd, bool gather);
// Copies COUNT bytes of the file IN at OFFSET to OUT as COPIER says; COPIER
// learns the way that the kernel takes for OUT, so that later copies go
// straight to it. Returns 1, or 0 with SPOOLER_READ_FAILED (IN holds fewer
// bytes, or cannot be read, which is reported with IN's path) or
// SPOOLER_WRITE_FAILED (errno set) in *FAILURE.
int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                     int* failure);

// The kernel's copy and the one-byte read that tells a failed read from a
// refused write when a copy stops: the system's own, or a test build's that
// makes them fail (testing/kernel_copy_faults.h).
struct KernelCopyOps {
  // Copies up to COUNT bytes of IN at *FROM to OUT with sendfile and moves
  // *FROM past them. Returns the count copied, 0 at IN's end, or -1 with
  // errno set.
  int64_t (*copy)(int in, int64_t* from, int out, uint32_t count);
  // Reads the byte of IN at OFFSET. Returns 1, 0 at IN's end, or -1 with
  // errno set when the read fails.
  int (*probe)(int in, int64_t offset);
};
extern const KernelCopyOps kSystemKernelCopyOps;
extern const KernelCopyOps* g_kernel_copy_ops;
