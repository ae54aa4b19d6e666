// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_module.h"

#include <dlfcn.h>

#include <string>

#include "platform/module_path.h"

namespace {

// The folder of the library or program that holds this code, with its
// closing '/'; "" when the system cannot tell it.
std::string OwnFolder() {
  Dl_info info;
  std::string path;
  if (dladdr(reinterpret_cast<void*>(&CupsPrinterKind), &info) != 0 && info.dli_fname != nullptr) {
    path = info.dli_fname;
  }
  // The main program is listed without a name.
  if (path.empty()) path = ModuleFilePath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

const PrinterKind* CupsPrinterKind() {
  static const PrinterKind* loaded = nullptr;
  if (loaded != nullptr) return loaded;
  std::string path = OwnFolder() + kCupsModuleName;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* reason = nullptr;
  if (module == nullptr) {
    reason = dlerror();
  } else {
    auto entry = reinterpret_cast<const PrinterKind* (*)()>(dlsym(module, kCupsModuleEntry));
    if (entry != nullptr) loaded = entry();
    if (loaded == nullptr) reason = dlerror();
  }
  if (loaded == nullptr) {
    std::string line = "CUPS: cannot load the CUPS printer: ";
    line += reason != nullptr ? reason : path + ": no printer in it";
    SpoolerReport(line.c_str());
  }
  return loaded;
}
