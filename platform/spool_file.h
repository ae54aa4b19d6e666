// SPDX-License-Identifier: Apache-2.0
// The spool file: opened read-only and held exclusively for the send, sized,
// positioned and read with unsigned 32-bit positions, closed and deleted.
// Errors carry the codes that the system maps: file not found 2, access
// denied 5, not enough memory 8, read fault 30, sharing violation 32.
//
// The operations go through a table, SpoolFileOps: the system's own fill it,
// and test and fuzz builds put theirs in (testing/spool_file_faults.h) to
// fail chosen calls, as a disk interface with a fake.
#pragma once

#include <cstdint>

#include "spooler.h"

inline constexpr uint32_t kInvalidSize = 0xFFFFFFFF;
inline constexpr uint32_t kInvalidPosition = 0xFFFFFFFF;
// Positions from here on cannot be reached, and larger files cannot be sized.
inline constexpr uint32_t kMaxFilePosition = 0x7FFFFFFF;

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorSharingViolation = 32;

// The file and its position. The position is kept here and every read
// names it, so that moving costs no system call.
struct SpoolFile {
  SpoolerFileHandle handle = -1;  // the system's handle of the open file
  uint32_t position = 0;
  char* path = nullptr;         // as opened, for failure reports; released on close
  bool told_too_large = false;  // the file's size was reported as too large
};

enum class SeekOrigin { kBegin, kCurrent };

// Opens an existing regular file for reading and locks it exclusively.
// Returns the file, or null with the error code in *error. A failure to
// open, size, read or delete the file is also reported on standard error
// with the file's path and the system's reason.
SpoolFile* OpenSpoolFile(const char* path, uint32_t* error);
// Opens an existing regular file for reading as OpenSpoolFile does, but
// takes no lock: for looking at a file without making a send that starts
// meanwhile fail. Returns the file, or null with the error code in *error.
SpoolFile* OpenSpoolFileUnlocked(const char* path, uint32_t* error);
// Returns the file's size, or kInvalidSize. A file larger than the last
// position that can be reached is reported as too large to send, with its
// size, once for the opened file.
uint32_t SpoolFileSize(SpoolFile* file);
// Moves the position; returns the new position, or kInvalidPosition.
uint32_t SeekSpoolFile(SpoolFile* file, int64_t distance, SeekOrigin origin);
// Reads up to COUNT bytes at the position into BYTES; *read gets the count
// read (0 at the end of the file). Returns 1, or 0 when the read fails.
int ReadSpoolFile(SpoolFile* file, void* bytes, uint32_t count, uint32_t* read);
// Reads up to COUNT bytes at POSITION without moving the position.
int ReadSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                    uint32_t* read);
// Lends the file's handle and the position for a copy that the kernel makes
// straight from the file; counts as a read. Returns 1, or 0 when the read is
// to fail.
int LendSpoolFile(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position);
// Ends a loan in which the kernel took COUNT bytes from the position: the
// position moves past them, as a read would have moved it.
void ReturnSpoolFile(SpoolFile* file, uint32_t count);
// Closes the file and releases it. Returns 1, or 0 when closing failed.
int CloseSpoolFile(SpoolFile* file);
// Deletes the file PATH. Returns 1, or 0 with the error code in *error.
int DeleteFileByPath(const char* path, uint32_t* error);

// For each system's operations: a new SpoolFile on the open file HANDLE with
// a copy of PATH, or null with error 8 when there is no memory (the caller
// then closes the handle); its release (the handle is the caller's to
// close); and the move of the position that both systems make alike, since
// every read names its position.
SpoolFile* NewSpoolFile(SpoolerFileHandle handle, const char* path, uint32_t* error);
void FreeSpoolFile(SpoolFile* file);
// Reports FILE, of SIZE bytes, as too large to send, with the size, unless
// it was reported so before.
void ReportSpoolFileTooLarge(SpoolFile* file, uint64_t size);
uint32_t MoveSpoolFilePosition(SpoolFile* file, int64_t distance, SeekOrigin origin);

// The operations behind the calls above, the seam that tests fill.
struct SpoolFileOps {
  SpoolFile* (*open)(const char* path, uint32_t* error);
  SpoolFile* (*open_unlocked)(const char* path, uint32_t* error);
  uint32_t (*size)(SpoolFile* file);
  uint32_t (*seek)(SpoolFile* file, int64_t distance, SeekOrigin origin);
  int (*read_at)(SpoolFile* file, uint32_t position, void* bytes, uint32_t count, uint32_t* read);
  int (*lend)(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position);
  int (*close)(SpoolFile* file);
  int (*delete_file)(const char* path, uint32_t* error);
};
// The system's own operations.
extern const SpoolFileOps kSystemSpoolFileOps;
// The operations in use: the system's, unless a test or fuzz build put its own.
extern const SpoolFileOps* g_spool_file_ops;
