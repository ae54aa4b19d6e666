#include "platform/message_box.h"

#include <errno.h>
#include <unistd.h>

MessageBoxCapture g_message_box_capture;

namespace {
constexpr char kDefaultCaption[] = "Error";

void WriteToStandardError(const std::string& block) {
  size_t done = 0;
  while (done < block.size()) {
    ssize_t written = write(STDERR_FILENO, block.data() + done, block.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

}  // namespace

void ShowMessageBox(const char* text, const char* caption) {
  if (caption == nullptr) caption = kDefaultCaption;
  if (text == nullptr) text = "";
  if (g_message_box_capture.active) {
    g_message_box_capture.boxes.push_back({caption, text});
    return;
  }
  std::string block = caption;
  block += '\n';
  block += text;
  block += '\n';
  WriteToStandardError(block);
}
