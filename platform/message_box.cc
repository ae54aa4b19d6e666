/*
 * Replaces null arguments before building the block, since std::string cannot be made from a null
 * pointer, then passes it to one WriteAll call.
 */
#include "platform/message_box.h"

#include <unistd.h>

#include <string>

#include "platform/file_io.h"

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
  WriteAll(STDERR_FILENO, block.data(), static_cast<uint32_t>(block.size()));
}
