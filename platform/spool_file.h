// The spool file: opened read-only and held exclusively for the send, sized,
// positioned and read with unsigned 32-bit positions, closed and deleted.
// Errors carry the codes that the system maps: file not found 2, access
// denied 5, read fault 30, sharing violation 32.
#pragma once

#include <cstdint>

inline constexpr uint32_t kInvalidSize = 0xFFFFFFFF;
inline constexpr uint32_t kInvalidPosition = 0xFFFFFFFF;
// Positions from here on cannot be reached, and larger files cannot be sized.
inline constexpr uint32_t kMaxFilePosition = 0x7FFFFFFF;

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorSharingViolation = 32;

// The file and its position. The position is kept here and every read
// names it, so that moving costs no system call.
struct SpoolFile {
  int fd = -1;
  uint32_t position = 0;
};

enum class SeekOrigin { kBegin, kCurrent };

// Opens an existing regular file for reading and locks it exclusively.
// Returns the file, or null with the error code in *error.
SpoolFile* OpenSpoolFile(const char* path, uint32_t* error);
// Opens an existing regular file for reading as OpenSpoolFile does, but
// takes no lock: for looking at a file without making a send that starts
// meanwhile fail. Returns the file, or null with the error code in *error.
SpoolFile* OpenSpoolFileUnlocked(const char* path, uint32_t* error);
// Returns the file's size, or kInvalidSize.
uint32_t SpoolFileSize(SpoolFile* file);
// Moves the position; returns the new position, or kInvalidPosition.
uint32_t SeekSpoolFile(SpoolFile* file, int64_t distance, SeekOrigin origin);
// Reads up to COUNT bytes at the position into BYTES; *read gets the count
// read (0 at the end of the file). Returns 1, or 0 when the read fails.
int ReadSpoolFile(SpoolFile* file, void* bytes, uint32_t count, uint32_t* read);
// Reads up to COUNT bytes at POSITION without moving the position.
int ReadSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                    uint32_t* read);
// Lends the descriptor and the position for a copy that the kernel makes
// straight from the file; counts as a read. Returns 1, or 0 when the read is
// to fail.
int LendSpoolFile(SpoolFile* file, int* fd, int64_t* position);
// Ends a loan in which the kernel took COUNT bytes from the position: the
// position moves past them, as a read would have moved it.
void ReturnSpoolFile(SpoolFile* file, uint32_t count);
// Closes the file and releases it. Returns 1, or 0 when closing failed.
int CloseSpoolFile(SpoolFile* file);
// Deletes the file PATH. Returns 1, or 0 with the error code in *error.
int DeleteFileByPath(const char* path, uint32_t* error);

// Fault injection for tests: a call numbered from 0 in order of calls of its
// kind fails; -1 fails none. Counters run while `armed` is set.
struct SpoolFileFaults {
  bool armed = false;
  int fail_read = -1;  // ReadSpoolFile and ReadSpoolFileAt count together
  int fail_seek = -1;
  bool fail_open = false;
  bool fail_size = false;
  bool fail_close = false;
  bool fail_delete = false;
  uint32_t open_error = kErrorAccessDenied;
  uint32_t delete_error = kErrorAccessDenied;
  int reads = 0;
  int seeks = 0;
};
extern SpoolFileFaults g_spool_file_faults;
