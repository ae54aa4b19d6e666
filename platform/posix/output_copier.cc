// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/output_copier.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "platform/posix/file_io.h"
#include "spooler.h"

namespace {

// The buffer that a regular file gathers its bytes in, and that copies
// through memory take at most at a time.
constexpr uint32_t kCopyBufferSize = 512 * 1024;

// Reports that the file open as IN cannot be read, with its path.
void ReportUnreadable(int in, int error) {
  std::string link = "/proc/self/fd/" + std::to_string(in);
  char path[PATH_MAX];
  // A path that fills the buffer may have been cut: the descriptor's own
  // name stands instead.
  ssize_t length = readlink(link.c_str(), path, sizeof(path));
  if (length < 0 || length >= static_cast<ssize_t>(sizeof(path))) length = 0;
  path[length] = '\0';
  SpoolerReportFile(length > 0 ? path : link.c_str(), error);
}

int64_t SystemCopy(int in, int64_t* from, int out, uint32_t count) {
  off64_t position = *from;
  ssize_t done = sendfile(out, in, &position, count);
  *from = position;
  return done;
}

int SystemProbe(int in, int64_t offset) {
  uint8_t byte = 0;
  ssize_t got = -1;
  do {
    got = pread(in, &byte, 1, offset);
  } while (got < 0 && errno == EINTR && !SpoolerInterrupted());
  return got < 0 ? -1 : (got > 0 ? 1 : 0);
}

// Gives COPIER its buffer, once. Returns 1, or 0 with errno set when there
// is no memory for it.
int HasBuffer(OutputCopier* copier) {
  if (copier->buffer == nullptr) {
    copier->buffer.reset(new (std::nothrow) uint8_t[kCopyBufferSize]);
    if (copier->buffer == nullptr) {
      errno = ENOMEM;
      return 0;
    }
  }
  return 1;
}

// Gathers COUNT BYTES for OUT in COPIER's buffer, writing it out whenever it
// is full; bytes that fill a buffer of their own go out at once. Returns 1,
// or 0 with errno set when a write is refused.
int GatherBytes(int out, OutputCopier* copier, const uint8_t* bytes, uint32_t count) {
  if (count == 0) return 1;
  if (count > kCopyBufferSize - copier->gathered && !WriteGathered(out, copier)) return 0;
  if (count >= kCopyBufferSize) return WriteAll(out, bytes, count);
  if (!HasBuffer(copier)) return 0;
  memcpy(copier->buffer.get() + copier->gathered, bytes, count);
  copier->gathered += count;
  return 1;
}

// Gathers COUNT bytes of IN at OFFSET for OUT in COPIER's buffer, read
// straight into it, writing it out whenever it is full. Returns 1, or 0
// with the failure (errno set for a refused write; a failed read is
// reported here).
int GatherFromFile(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                   int* failure) {
  *failure = SPOOLER_WRITE_FAILED;
  if (!HasBuffer(copier)) return 0;
  uint32_t left = count;
  while (left > 0) {
    if (copier->gathered == kCopyBufferSize && !WriteGathered(out, copier)) return 0;
    uint32_t room = kCopyBufferSize - copier->gathered;
    uint32_t want = left < room ? left : room;
    uint32_t got = 0;
    *failure = SPOOLER_READ_FAILED;
    if (!ReadAllAt(in, offset + (count - left), copier->buffer.get() + copier->gathered, want,
                   &got)) {
      ReportUnreadable(in, errno);
      return 0;
    }
    if (got < want) return 0;
    *failure = SPOOLER_WRITE_FAILED;
    copier->gathered += want;
    left -= want;
  }
  return 1;
}

// Copies COUNT bytes of IN at OFFSET to OUT through COPIER's buffer, all
// written before it returns. Returns 1, or 0 with the failure (errno set
// for a refused write; a failed read is reported here).
int CopyThroughBuffer(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                      int* failure) {
  if (!GatherFromFile(in, offset, out, count, copier, failure)) return 0;
  *failure = SPOOLER_WRITE_FAILED;
  return WriteGathered(out, copier);
}

}  // namespace

const KernelCopyOps kSystemKernelCopyOps = {.copy = SystemCopy, .probe = SystemProbe};
const KernelCopyOps* g_kernel_copy_ops = &kSystemKernelCopyOps;

int WriteGathered(int out, OutputCopier* copier) {
  uint32_t count = copier->gathered;
  copier->gathered = 0;
  return count == 0 || WriteAll(out, copier->buffer.get(), count);
}

int WriteToOutput(int out, OutputCopier* copier, const void* bytes, uint32_t count) {
  if (copier->way == KernelCopyWay::kGather) {
    return GatherBytes(out, copier, static_cast<const uint8_t*>(bytes), count);
  }
  return WriteAll(out, bytes, count);
}

void StartOutputCopier(OutputCopier* copier, int fd, bool gather) {
  struct stat info;
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  copier->way = gather && regular ? KernelCopyWay::kGather : KernelCopyWay::kSendfile;
  copier->gathered = 0;
}

int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, OutputCopier* copier,
                     int* failure) {
  KernelCopyWay* way = &copier->way;
  if (*way == KernelCopyWay::kGather) {
    return GatherFromFile(in, offset, out, count, copier, failure);
  }
  if (*way == KernelCopyWay::kBuffer) {
    return CopyThroughBuffer(in, offset, out, count, copier, failure);
  }
  int64_t from = offset;
  uint32_t left = count;
  while (left > 0) {
    if (SpoolerInterrupted()) {
      errno = EINTR;
      *failure = SPOOLER_WRITE_FAILED;
      return 0;
    }
    int64_t done = g_kernel_copy_ops->copy(in, &from, out, left);
    if (done > 0) {
      left -= static_cast<uint32_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // Not every output takes sendfile: then copy through memory.
    bool unsupported = done < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS ||
                                    errno == EOPNOTSUPP || errno == EBADF);
    if (unsupported && left == count) {
      *way = KernelCopyWay::kBuffer;
      return CopyThroughBuffer(in, offset, out, count, copier, failure);
    }
    // Nothing more came. The kernel's error does not say which side failed:
    // a read of one byte where the copy stopped tells whether the file ended
    // early, cannot be read, or was readable, so that the write was refused.
    *failure = SPOOLER_READ_FAILED;
    if (done == 0) return 0;
    int copy_error = errno;
    int probe = g_kernel_copy_ops->probe(in, from);
    if (probe < 0) {
      ReportUnreadable(in, errno);
      return 0;
    }
    if (probe == 0) return 0;
    errno = copy_error;
    *failure = SPOOLER_WRITE_FAILED;
    return 0;
  }
  return 1;
}
