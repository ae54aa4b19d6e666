// SPDX-License-Identifier: Apache-2.0
#include "platform/spool_file.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

// The functions below read this pointer on each call, so changing it while a file is open hands
// that file to the new table's operations.
const SpoolFileOps* g_spool_file_ops = &kSystemSpoolFileOps;

SpoolFile* OpenSpoolFile(const char* path, uint32_t* error) {
  return g_spool_file_ops->open(path, error);
}

SpoolFile* OpenSpoolFileUnlocked(const char* path, uint32_t* error) {
  return g_spool_file_ops->open_unlocked(path, error);
}

uint32_t SpoolFileSize(SpoolFile* file) { return g_spool_file_ops->size(file); }

uint32_t SeekSpoolFile(SpoolFile* file, int64_t distance, SeekOrigin origin) {
  return g_spool_file_ops->seek(file, distance, origin);
}

int ReadSpoolFile(SpoolFile* file, void* bytes, uint32_t count, uint32_t* read_count) {
  // The position moves only after a successful read, and by the count actually read, so a failed
  // read can be repeated from the same place.
  if (!g_spool_file_ops->read_at(file, file->position, bytes, count, read_count)) return 0;
  file->position += *read_count;
  return 1;
}

int ReadSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                    uint32_t* read_count) {
  return g_spool_file_ops->read_at(file, position, bytes, count, read_count);
}

int LendSpoolFile(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position) {
  return g_spool_file_ops->lend(file, handle, position);
}

// Completes LendSpoolFile, which leaves the move to this call: a loan at 4096 of which the kernel
// took 1000 bytes puts the position at 5096.
void ReturnSpoolFile(SpoolFile* file, uint32_t count) { file->position += count; }

int CloseSpoolFile(SpoolFile* file) { return g_spool_file_ops->close(file); }

int DeleteFileByPath(const char* path, uint32_t* error) {
  return g_spool_file_ops->delete_file(path, error);
}

SpoolFile* NewSpoolFile(SpoolerFileHandle handle, const char* path, uint32_t* error) {
  SpoolFile* file = new (std::nothrow) SpoolFile;
  size_t length = strlen(path);
  char* kept_path = static_cast<char*>(malloc(length + 1));
  // Both allocations are made before this one test; delete and free accept null, so the same
  // cleanup serves whichever failed. The handle is left open for the caller.
  if (file == nullptr || kept_path == nullptr) {
    delete file;
    free(kept_path);
    *error = kErrorNotEnoughMemory;
    return nullptr;
  }
  memcpy(kept_path, path, length + 1);
  file->handle = handle;
  file->path = kept_path;
  return file;
}

void FreeSpoolFile(SpoolFile* file) {
  // The path came from malloc and the struct from new, so each needs its own form of release.
  free(file->path);
  delete file;
}

void ReportSpoolFileTooLarge(SpoolFile* file, uint64_t size) {
  if (file->told_too_large) return;
  file->told_too_large = true;
  std::string detail = std::string(file->path) + ": too large to send (" + std::to_string(size) +
                       " bytes; a spool file may hold at most " + std::to_string(kMaxFilePosition) +
                       ")";
  SpoolerReport(detail.c_str());
}

uint32_t MoveSpoolFilePosition(SpoolFile* file, int64_t distance, SeekOrigin origin) {
  // The sum is made in signed 64 bits, so that a target before the start shows as negative instead
  // of wrapping. From position 10, a distance of -20 from kCurrent gives -10: the call returns
  // kInvalidPosition and the position stays 10.
  int64_t base = origin == SeekOrigin::kCurrent ? file->position : 0;
  int64_t target = base + distance;
  if (target < 0 || target > static_cast<int64_t>(kMaxFilePosition)) return kInvalidPosition;
  file->position = static_cast<uint32_t>(target);
  return file->position;
}
