// Message boxes: written to standard error as one block, the caption on its
// own line, then the text and a line feed. Nothing waits for a key. A box
// without a caption shows the default caption "Error".
#pragma once

#include <string>
#include <vector>

// Shows TEXT under CAPTION (null: the default caption).
void ShowMessageBox(const char* text, const char* caption);

// Tests capture the boxes here instead of seeing them on standard error.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
};
struct MessageBoxCapture {
  bool active = false;
  std::vector<MessageBoxRecord> boxes;
};
extern MessageBoxCapture g_message_box_capture;
