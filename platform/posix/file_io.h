// SPDX-License-Identifier: Apache-2.0
// Files as the system's readers and writers use them: a regular file opened
// for reading without waiting (a FIFO or a device is refused, never waited
// on), and reads and writes that continue partial transfers and retry
// interrupted ones, unless a signal ended the send (SpoolerInterrupted).
#pragma once

#include <cstdint>

// The error of OpenRegularFile for a folder, FIFO, device or socket.
inline constexpr int kNotRegularFile = -1;

// Opens PATH for reading when it is a regular file; *SIZE (when not null)
// gets its size. Returns 1 with the descriptor in *FD, in blocking mode; or 0
// with the system's error number, or kNotRegularFile, in *ERROR_NUMBER.
int OpenRegularFile(const char* path, int* fd, int64_t* size, int* error_number);
// Reads up to COUNT bytes of FD at OFFSET into BYTES, continuing short reads
// until the end of the file; *DONE gets the count read. Returns 1, or 0 when
// a read fails or the send was interrupted (*DONE then holds what was read
// before).
int ReadAllAt(int fd, int64_t offset, void* bytes, uint32_t count, uint32_t* done);
// Writes all COUNT bytes of BYTES to FD at its position. Returns 1, or 0 with
// errno set when a write fails or takes nothing, or with EINTR when the send
// was interrupted.
int WriteAll(int fd, const void* bytes, uint32_t count);
// Closes FD. Returns 1, or 0 when closing failed.
int CloseFile(int fd);
// Deletes PATH. Returns 1, or 0 with the system's error number in
// *ERROR_NUMBER (when not null).
int RemoveFile(const char* path, int* error_number);
