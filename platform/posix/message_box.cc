#include "platform/message_box.h"

#include <stdio.h>

#include <string>

namespace {
constexpr char kDefaultCaption[] = "Error";
}  // namespace

void ShowMessageBox(const char* text, const char* caption) {
  if (caption == nullptr) caption = kDefaultCaption;
  if (text == nullptr) text = "";
  std::string block = caption;
  block += '\n';
  block += text;
  block += '\n';
  // Written whatever ended the send, an interrupt included.
  fwrite(block.data(), 1, block.size(), stderr);
  fflush(stderr);
}
