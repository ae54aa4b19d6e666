// SPDX-License-Identifier: Apache-2.0
#include "testing/memory_spool_file.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "testing/spool_file_faults.h"

namespace {

// Keeps one spool file in memory and answers the spool file operations for it, handing calls about
// other files to kSystemSpoolFileOps. PutMemorySpoolFile fills g_memory, and UseMemorySpoolFile
// sets the operations pointer to the table here. Opening and deleting know the memory file by its
// path; the other operations know it by one of two negative handles, which also tell whether that
// open took the lock. Open handles hold no bytes of their own but read g_memory.
struct MemoryFile {
  std::string path;
  std::vector<uint8_t> bytes;
  bool present = false;
  bool locked = false;
  int lent = -1;  // the memfd lent for kernel copies, once made
};
MemoryFile g_memory;

// The handles that the memory file is opened with, as locked or not; no
// system handle is negative.
constexpr SpoolerFileHandle kLockedHandle = -2;
constexpr SpoolerFileHandle kUnlockedHandle = -3;

bool IsMemoryPath(const char* path) {
  return g_memory.present && path != nullptr && g_memory.path == path;
}

// Opens the memory file, taking its lock when LOCK is set; any other path
// goes to the system.
SpoolFile* OpenMemory(const char* path, bool lock, uint32_t* error) {
  if (!IsMemoryPath(path)) {
    // The kept path with no file present means it was deleted. It is reported as not found here,
    // so that a file of the same name on disk is not opened instead.
    if (g_memory.path == (path != nullptr ? path : "")) {
      *error = kErrorFileNotFound;
      return nullptr;
    }
    return lock ? kSystemSpoolFileOps.open(path, error)
                : kSystemSpoolFileOps.open_unlocked(path, error);
  }
  // Only locking opens exclude each other: an unlocked open succeeds while the lock is held, and
  // does not hinder a later locking one.
  if (lock && g_memory.locked) {
    *error = kErrorSharingViolation;
    return nullptr;
  }
  SpoolFile* file = NewSpoolFile(lock ? kLockedHandle : kUnlockedHandle, path, error);
  if (file == nullptr) return nullptr;
  // Set only once the handle exists, so a failed NewSpoolFile leaves the file unlocked.
  if (lock) g_memory.locked = true;
  return file;
}

SpoolFile* OpenMemoryLocked(const char* path, uint32_t* error) {
  return OpenMemory(path, true, error);
}

SpoolFile* OpenMemoryUnlocked(const char* path, uint32_t* error) {
  return OpenMemory(path, false, error);
}

// Whether FILE is the memory file: it alone has no handle of its own.
bool IsMemoryFile(const SpoolFile* file) {
  return file->handle == kLockedHandle || file->handle == kUnlockedHandle;
}

uint32_t MemorySize(SpoolFile* file) {
  if (!IsMemoryFile(file)) return kSystemSpoolFileOps.size(file);
  // Checked before the cast, which would cut a larger size down to 32 bits.
  if (g_memory.bytes.size() > kMaxFilePosition) return kInvalidSize;
  return static_cast<uint32_t>(g_memory.bytes.size());
}

int MemoryReadAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                 uint32_t* read_count) {
  if (!IsMemoryFile(file)) {
    return kSystemSpoolFileOps.read_at(file, position, bytes, count, read_count);
  }
  size_t size = g_memory.bytes.size();
  // With 10 bytes, a read of 4 at position 8 gets 2. At position 10 or beyond it gets 0 and still
  // succeeds, and the test also keeps the subtraction from wrapping.
  size_t left = position < size ? size - position : 0;
  *read_count = static_cast<uint32_t>(count < left ? count : left);
  if (*read_count > 0) memcpy(bytes, g_memory.bytes.data() + position, *read_count);
  return 1;
}

// Lends a memfd with the file's bytes, made on the first loan.
int MemoryLend(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position) {
  if (!IsMemoryFile(file)) return kSystemSpoolFileOps.lend(file, handle, position);
  if (g_memory.lent < 0) {
    int fd = memfd_create("spool-file", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < g_memory.bytes.size()) {
      ssize_t written = write(fd, g_memory.bytes.data() + done, g_memory.bytes.size() - done);
      if (written <= 0) {
        close(fd);
        return 0;
      }
      done += static_cast<size_t>(written);
    }
    // Kept only when complete, for later loans to share. MemoryClose leaves it open;
    // PutMemorySpoolFile closes it.
    g_memory.lent = fd;
  }
  *handle = g_memory.lent;
  *position = file->position;
  return 1;
}

int MemoryClose(SpoolFile* file) {
  if (!IsMemoryFile(file)) return kSystemSpoolFileOps.close(file);
  // The handle must be looked at before FreeSpoolFile gives up the record. Closing an unlocked
  // handle leaves another handle's lock in place.
  if (file->handle == kLockedHandle) g_memory.locked = false;
  FreeSpoolFile(file);
  return 1;
}

int MemoryDelete(const char* path, uint32_t* error) {
  if (IsMemoryPath(path)) {
    if (g_memory.locked) {
      *error = kErrorSharingViolation;
      return 0;
    }
    // Path and bytes stay, so handles opened without the lock can still read, and
    // MemorySpoolFileBytes still returns the contents.
    g_memory.present = false;
    return 1;
  }
  if (g_memory.path == (path != nullptr ? path : "")) {
    *error = kErrorFileNotFound;
    return 0;
  }
  return kSystemSpoolFileOps.delete_file(path, error);
}

}  // namespace

const SpoolFileOps kMemorySpoolFileOps = {
    .open = OpenMemoryLocked,
    .open_unlocked = OpenMemoryUnlocked,
    .size = MemorySize,
    .seek = MoveSpoolFilePosition,
    .read_at = MemoryReadAt,
    .lend = MemoryLend,
    .close = MemoryClose,
    .delete_file = MemoryDelete,
};

void PutMemorySpoolFile(const char* path, const uint8_t* data, size_t size) {
  // The memfd holds the previous contents, so keeping it would make the next loan serve old bytes.
  if (g_memory.lent >= 0) close(g_memory.lent);
  g_memory.path = path;
  g_memory.bytes.assign(data, data + size);
  g_memory.present = true;
  g_memory.locked = false;
  g_memory.lent = -1;
}

const std::vector<uint8_t>& MemorySpoolFileBytes() { return g_memory.bytes; }
bool MemorySpoolFileExists() { return g_memory.present; }
bool MemorySpoolFileLocked() { return g_memory.locked; }

void UseMemorySpoolFile() { g_spool_file_ops_beneath = &kMemorySpoolFileOps; }
