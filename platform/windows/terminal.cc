// SPDX-License-Identifier: Apache-2.0
#include "platform/terminal.h"

#include <windows.h>

// The program belongs to the graphical subsystem: its standard error, when
// it has one, is a file or a pipe that a caller gave it, never a console
// line to redraw.
bool StandardErrorIsTerminal() { return false; }

uint64_t SteadyMilliseconds() { return GetTickCount64(); }

void WriteStandardError(const char* text, size_t length) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  while (length > 0) {
    DWORD chunk = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
    DWORD wrote = 0;
    if (!WriteFile(error, text, chunk, &wrote, nullptr) || wrote == 0) return;
    text += wrote;
    length -= wrote;
  }
}
