// SPDX-License-Identifier: Apache-2.0
// The spool file on Windows: CreateFileA with read access and share mode 0,
// so that no other program opens it during the send; GetFileSize,
// SetFilePointer and ReadFile with 32-bit positions; CloseHandle; DeleteFileA.
// Errors are GetLastError's codes, which the system maps as they are.
#include <windows.h>

#include "platform/counting_printer.h"
#include "platform/spool_file.h"

namespace {

HANDLE HandleOf(const SpoolFile* file) { return reinterpret_cast<HANDLE>(file->handle); }

// Opens PATH for reading with SHARE_MODE. Returns the file, or null with
// the error code in *error; a failure is reported with the path.
SpoolFile* OpenWithSharing(const char* path, DWORD share_mode, uint32_t* error) {
  HANDLE handle = CreateFileA(path, GENERIC_READ, share_mode, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    SpoolerReportFile(path, static_cast<int>(*error));
    return nullptr;
  }
  // Only a file on disk is a spool file: a pipe or a device is refused at
  // once, as access denied.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    *error = kErrorAccessDenied;
    SpoolerReportFile(path, ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SpoolFile* file = NewSpoolFile(reinterpret_cast<SpoolerFileHandle>(handle), path, error);
  if (file == nullptr) CloseHandle(handle);
  return file;
}

SpoolFile* OpenSystemSpoolFile(const char* path, uint32_t* error) {
  return OpenWithSharing(path, 0, error);
}

SpoolFile* OpenSystemSpoolFileUnlocked(const char* path, uint32_t* error) {
  return OpenWithSharing(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error);
}

uint32_t SystemSpoolFileSize(SpoolFile* file) {
  DWORD high = 0;
  DWORD low = GetFileSize(HandleOf(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    SpoolerReportFile(file->path, static_cast<int>(GetLastError()));
    return kInvalidSize;
  }
  if (high != 0 || low > kMaxFilePosition) {
    ReportSpoolFileTooLarge(file, (static_cast<uint64_t>(high) << 32) | low);
    return kInvalidSize;
  }
  return low;
}

int ReadSystemSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                          uint32_t* read_count) {
  *read_count = 0;
  HANDLE handle = HandleOf(file);
  if (SetFilePointer(handle, static_cast<LONG>(position), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    SpoolerReportFile(file->path, static_cast<int>(GetLastError()));
    return 0;
  }
  // Short reads are continued until the end of the file.
  uint8_t* into = static_cast<uint8_t*>(bytes);
  while (*read_count < count) {
    DWORD got = 0;
    if (!ReadFile(handle, into + *read_count, count - *read_count, &got, nullptr)) {
      SpoolerReportFile(file->path, static_cast<int>(GetLastError()));
      *read_count = 0;
      return 0;
    }
    if (got == 0) break;
    *read_count += got;
  }
  return 1;
}

int LendSystemSpoolFile(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position) {
  *handle = file->handle;
  *position = file->position;
  return 1;
}

int CloseSystemSpoolFile(SpoolFile* file) {
  int result = CloseHandle(HandleOf(file)) ? 1 : 0;
  FreeSpoolFile(file);
  return result;
}

int DeleteSystemFile(const char* path, uint32_t* error) {
  if (DeleteFileA(path)) return 1;
  *error = GetLastError();
  // A file that is already gone is not reported: its absence is what the
  // caller hears of.
  if (*error != kErrorFileNotFound) SpoolerReportFile(path, static_cast<int>(*error));
  return 0;
}

}  // namespace

const SpoolFileOps kSystemSpoolFileOps = {
    .open = OpenSystemSpoolFile,
    .open_unlocked = OpenSystemSpoolFileUnlocked,
    .size = SystemSpoolFileSize,
    .seek = MoveSpoolFilePosition,
    .read_at = ReadSystemSpoolFileAt,
    .lend = LendSystemSpoolFile,
    .close = CloseSystemSpoolFile,
    .delete_file = DeleteSystemFile,
};

int SizeOfFileHandle(SpoolerFileHandle handle, int64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &length)) return 0;
  *size = length.QuadPart;
  return 1;
}
