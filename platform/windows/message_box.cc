// SPDX-License-Identifier: Apache-2.0
// Message boxes on Windows: modal, with no owner window and an OK button
// only; a box given no caption shows the system's "Error".
#include "platform/message_box.h"

#include <windows.h>

void ShowMessageBox(const char* text, const char* caption) {
  MessageBoxA(nullptr, text != nullptr ? text : "", caption, MB_OK);
}
