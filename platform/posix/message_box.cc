// SPDX-License-Identifier: Apache-2.0
#include "platform/message_box.h"

#include <stdio.h>

#include <string>

#include "platform/language.h"
#include "platform/text_conversion.h"

namespace {
constexpr char kDefaultCaption[] = "Error";
// "エラー", the default caption where the texts are Japanese, in UTF-8.
constexpr char kJapaneseDefaultCaption[] = "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC";
}  // namespace

void ShowMessageBox(const char* text, const char* caption) {
  if (text == nullptr) text = "";
  std::string block;
  if (caption != nullptr) {
    block = caption;
  } else if (QuerySystemLanguage() == kLanguageJapanese) {
    block = Utf8ToLocale(kJapaneseDefaultCaption);
  } else {
    block = kDefaultCaption;
  }
  block += '\n';
  block += text;
  block += '\n';
  // Written whatever ended the send, an interrupt included.
  fwrite(block.data(), 1, block.size(), stderr);
  fflush(stderr);
}
