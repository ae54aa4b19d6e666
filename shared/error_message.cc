// SPDX-License-Identifier: Apache-2.0
#include "shared/error_message.h"

#include <stdio.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "platform/language.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"
#include "shared/split_path.h"

void FormatStatusKey(StatusCode status, char (&key)[kStatusKeySize]) {
  snprintf(key, sizeof(key), "%x", static_cast<unsigned>(static_cast<uint32_t>(status)));
}

std::string ErrorMessageText(StatusCode status) {
  return ErrorMessageTextIn(status, QuerySystemLanguage());
}

std::string ErrorMessageTextIn(StatusCode status, uint16_t language) {
  char key[kStatusKeySize] = {};
  FormatStatusKey(status, key);
  char text[kMessageTextSize] = {};

  // The message file lies beside the program's real executable. When the
  // program's own path is unknown no file is read and the fallback stands.
  std::string message_path;
  std::string module_path = ModuleFilePath();
  if (!module_path.empty()) {
    PathParts parts;
    SplitPath(module_path.c_str(), &parts);
    message_path = parts.drive + parts.directory + kMessageFileName;
  }
  const char* file = message_path.empty() ? nullptr : message_path.c_str();

  // The file's texts are UTF-8 and the Japanese fallback is kept in code
  // page 932; each is shown in the locale's character set.
  if (language == kLanguageJapanese) {
    ReadProfileString("JAPANESE", key, kJapaneseFallbackText, text, sizeof(text), file);
    if (strcmp(text, kJapaneseFallbackText) == 0) return Cp932ToLocale(text);
  } else {
    ReadProfileString("ENGLISH", key, kEnglishFallbackText, text, sizeof(text), file);
  }
  return Utf8ToLocale(text);
}

int ShowErrorMessage(const StatusCode* status) {
  ShowMessageBox(ErrorMessageText(*status).c_str(), nullptr);
  return 1;
}
