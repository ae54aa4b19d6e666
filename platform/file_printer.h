// The file printer: each document truncates the printer's file and is
// written to it. A file that cannot be opened, written or closed is reported
// with its path (SpoolerReportFile). Bytes from another file are copied inside the kernel
// (copy_file_range, else sendfile), or through a buffer where the kernel
// cannot copy between the two files.
#pragma once

#include <cstdint>

#include "platform/printer.h"

// Printer names of this kind begin with this prefix; the rest is the path.
inline constexpr char kFilePrinterPrefix[] = "file:";

extern const PrinterKind kFilePrinterKind;

// Creates or truncates PATH for a document, without waiting for a FIFO to be
// read. Returns the descriptor, in blocking mode, or -1.
int CreateOutputFile(const char* path);
// Copies COUNT bytes of the file IN at OFFSET to OUT. Returns 1, or 0 with
// SPOOLER_READ_FAILED (IN holds fewer bytes, or cannot be read, which is
// reported with IN's path) or SPOOLER_WRITE_FAILED (errno set) in *FAILURE.
int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, int* failure);

// The kernel's copy and the one-byte read that tells a failed read from a
// refused write when a copy stops: the system's own, or a test build's that
// makes them fail (testing/kernel_copy_faults.h).
struct KernelCopyOps {
  // Copies up to COUNT bytes of IN at *FROM to OUT with copy_file_range, or
  // with sendfile when USE_SENDFILE, and moves *FROM past them. Returns the
  // count copied, 0 at IN's end, or -1 with errno set.
  int64_t (*copy)(int in, int64_t* from, int out, uint32_t count, bool use_sendfile);
  // Reads the byte of IN at OFFSET. Returns 1, 0 at IN's end, or -1 with
  // errno set when the read fails.
  int (*probe)(int in, int64_t offset);
};
extern const KernelCopyOps kSystemKernelCopyOps;
extern const KernelCopyOps* g_kernel_copy_ops;
