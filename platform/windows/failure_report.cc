// SPDX-License-Identifier: Apache-2.0
// Failure reports on Windows: each line goes to the debugger's output
// (OutputDebugStringA) and, when the program has a standard error (a
// redirected run, the tests), there too. The reason of a file's failure is
// the system's text for its error code.
#include "platform/failure_report.h"

#include <stdio.h>
#include <windows.h>

// The process's file name without its folder and extension.
std::string DefaultProgramName() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return "zedron";
  std::string name = path;
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The system's text for the error code ERROR, without its line end.
std::string SystemErrorText(int error) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length != 0 && text != nullptr ? std::string(text, length) : "";
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "error " + std::to_string(error);
  return reason;
}

void WriteReportLine(const std::string& line) {
  OutputDebugStringA(line.c_str());
  HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
  if (error_output != nullptr && error_output != INVALID_HANDLE_VALUE) {
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
  }
}
