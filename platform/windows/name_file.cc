// SPDX-License-Identifier: Apache-2.0
// Small files read whole and deleted on Windows: CreateFileA, ReadFile and
// DeleteFileA. The older OpenFile calls stop at paths of 128 bytes, where a
// longer path would silently lose the file.
#include "platform/name_file.h"

#include <stdlib.h>
#include <windows.h>

char* ReadAndDeleteFile(const char* path, bool* missing) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  *missing = false;
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  // A pipe or a device is never read, nor deleted.
  LARGE_INTEGER size = {};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return nullptr;
  }

  char* text = nullptr;
  if (size.QuadPart > 0 && size.QuadPart < MAXDWORD) {
    DWORD count = static_cast<DWORD>(size.QuadPart);
    text = static_cast<char*>(calloc(static_cast<size_t>(count) + 1, 1));
    DWORD done = 0;
    while (text != nullptr && done < count) {
      DWORD got = 0;
      if (!ReadFile(file, text + done, count - done, &got, nullptr) || got == 0) break;
      done += got;
    }
  }
  CloseHandle(file);
  DeleteFileA(path);
  return text;
}
