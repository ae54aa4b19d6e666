// SPDX-License-Identifier: Apache-2.0
// How bytes reach one output descriptor, a file printer's file or a
// filter's standard output. A regular file that gathers its bytes takes
// them, written ones and those read from another file alike, in a buffer of
// 512 KiB that goes out in one write when it is full, when the document is
// flushed and when it ends: a job of many small pages costs a few large
// writes, not two system calls a page. Any other output takes written bytes
// at once and bytes from another file by sendfile, or through the buffer
// where the kernel cannot copy to it.
#pragma once

#include <cstdint>
#include <memory>

// The way bytes take to one output.
enum class KernelCopyWay : uint8_t { kGather, kSendfile, kBuffer };

// The way to one output, with its buffer, allocated when first needed, and
// the count of bytes gathered in it.
struct OutputCopier {
  KernelCopyWay way = KernelCopyWay::kSendfile;
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t gathered = 0;
};

// Sets COPIER up for the output FD: a regular file gathers its bytes when
// GATHER is true; anything else takes bytes from a file by sendfile.
void StartOutputCopier(OutputCopier* copier, int fd, bool gather);
// Writes COUNT BYTES to OUT as COPIER says: gathered, or at once. Returns 1,
// or 0 with errno set when a write is refused.
int WriteToOutput(int out, OutputCopier* copier, const void* bytes, uint32_t count);
// Writes the bytes gathered in COPIER's buffer to OUT, and empties it.
// Returns 1, or 0 with errno set when the write is refused.
int WriteGathered(int out, OutputCopier* copier);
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
