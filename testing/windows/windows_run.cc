// SPDX-License-Identifier: Apache-2.0
#include "testing/windows/windows_run.h"

#include <algorithm>

// The extern declarations in the header give these const arrays external linkage; without them
// they would be private to this source file.
const char kDefaultCaption[] = "Error";
const char kKeepNoticeCaption[] = "Delvorak.dll";

std::string KeepNoticeText(const std::string& path) { return path + "\nThis file isn't deleted."; }

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;

std::string WindowText(HWND window) {
  int length = GetWindowTextLengthA(window);
  if (length <= 0) return "";
  // The extra byte is for the terminator that GetWindowTextA writes: "Error" has length 5, needs 6
  // bytes and is cut back to 5.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(window, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Carries the state of one sweep through the single LPARAM that EnumWindows hands on; both lists
// belong to the caller.
struct BoxSweep {
  DWORD process_id;
  std::vector<HWND>* handled;
  std::vector<ShownBox>* boxes;
};

BOOL CALLBACK FindMessageText(HWND child, LPARAM found) {
  if (GetDlgCtrlID(child) != kMessageBoxTextId) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  // FALSE ends the enumeration at the first match; if no child matches, the caller's handle stays
  // null and the box gets an empty text.
  return FALSE;
}

// Reads and closes one message box of the swept process.
BOOL CALLBACK CloseIfBox(HWND window, LPARAM sweep_address) {
  auto* sweep = reinterpret_cast<BoxSweep*>(sweep_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != sweep->process_id || !IsWindowVisible(window)) return TRUE;
  char class_name[16] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  if (strcmp(class_name, "#32770") != 0) return TRUE;
  // The press of OK is only posted, so a box can still be visible at the next sweep; this check
  // keeps it from being recorded twice.
  if (std::find(sweep->handled->begin(), sweep->handled->end(), window) != sweep->handled->end()) {
    return TRUE;
  }
  HWND text = nullptr;
  EnumChildWindows(window, FindMessageText, reinterpret_cast<LPARAM>(&text));
  sweep->boxes->push_back({WindowText(window), text != nullptr ? WindowText(text) : ""});
  sweep->handled->push_back(window);
  // Posting returns at once, so the sweep doesn't wait for the box's thread. The texts have to be
  // read before this, while the window still exists.
  PostMessageA(window, WM_COMMAND, IDOK, 0);
  return TRUE;
}

void SweepBoxes(DWORD process_id, std::vector<HWND>* handled, std::vector<ShownBox>* boxes) {
  // Boxes already closed leave the list, so that a new window that gets an
  // old one's handle is seen.
  handled->erase(std::remove_if(handled->begin(), handled->end(),
                                [](HWND window) { return !IsWindow(window); }),
                 handled->end());
  BoxSweep sweep = {process_id, handled, boxes};
  EnumWindows(CloseIfBox, reinterpret_cast<LPARAM>(&sweep));
}

std::string Quoted(const std::string& arg) { return "\"" + arg + "\""; }

std::wstring Wide(const std::string& text) {
  // A length of -1 makes the count include the terminator: "abc" gives 4, and the last resize
  // leaves 3. A failed conversion gives 0, which ends as an empty string.
  int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 1)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

// Removes the folder FOLDER and all that it holds.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      // Following these two entries would recurse into the same folder or its parent. The continue
      // still evaluates the loop condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        // DeleteFileW refuses a read-only file, such as a test may leave behind.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &entry));
    // The search handle must be closed first, as an open one can keep the folder from being
    // removed.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

std::string PrinterKey(const std::string& name) {
  return "System\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
}

}  // namespace

WindowsRun RunWindowsProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, int timeout_seconds) {
  WindowsRun run;
  std::string command = Quoted(program);
  // Quoting keeps an empty argument in its place, so that the ones after it don't move up.
  for (const std::string& arg : args) command += " " + Quoted(arg);

  // Standard error goes to a file that is read once the program has ended.
  std::string err_path = cwd + "\\.stderr-of-run";
  // The TRUE makes the handle inheritable; the child receives it because CreateProcessA is also
  // told to inherit handles.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = err;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                cwd.c_str(), &startup, &process);
  CloseHandle(err);
  if (!started) {
    run.err = "could not start " + program + ": error " + std::to_string(GetLastError());
    DeleteFileA(err_path.c_str());
    return run;
  }

  std::vector<HWND> handled;
  // The cast comes before the multiplication, so it is done in 64 bits: 60 seconds become 60000
  // ms.
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_seconds) * 1000;
  run.finished = true;
  // The wait is both the test for the program's end and the pause between sweeps.
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    SweepBoxes(process.dwProcessId, &handled, &run.boxes);
    if (GetTickCount64() > deadline) {
      TerminateProcess(process.hProcess, 255);
      // TerminateProcess only starts the ending; without this wait the exit status and the output
      // file could be read too early.
      WaitForSingleObject(process.hProcess, INFINITE);
      run.finished = false;
      break;
    }
  }
  GetExitCodeProcess(process.hProcess, &run.exit_status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.err = ReadFileBytes(err_path);
  DeleteFileA(err_path.c_str());
  return run;
}

// The thread keeps the pointer, so the watch must stay in place until StopBoxWatch has joined it.
// Boxes are appended to those already there, and should be read only after the stop.
void StartBoxWatch(BoxWatch* watch) {
  watch->stop = false;
  watch->thread = std::thread([watch] {
    std::vector<HWND> handled;
    while (!watch->stop) {
      SweepBoxes(GetCurrentProcessId(), &handled, &watch->boxes);
      Sleep(20);
    }
  });
}

void StopBoxWatch(BoxWatch* watch) {
  watch->stop = true;
  // The check lets a watch that was never started, or is already stopped, pass through.
  if (watch->thread.joinable()) watch->thread.join();
}

// An existing key of this name is opened and its values are overwritten. After the first failed
// value the rest are skipped, but the key is still closed.
bool DefineRegistryPrinter(const std::string& name, const std::string& port) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, PrinterKey(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::pair<const char*, std::string> texts[] = {{"Name", name},
                                                       {"Port", port},
                                                       {"Printer Driver", "Any Name"},
                                                       {"Print Processor", "WinPrint"},
                                                       {"Datatype", "RAW"}};
  bool ok = true;
  for (const auto& [value, text] : texts) {
    // The size of a REG_SZ value counts its terminator, so "RAW" is stored as 4 bytes.
    ok = ok && RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
  }
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
  ok = ok &&
       RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes),
                      sizeof attributes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

void RemoveRegistryPrinter(const std::string& name) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, PrinterKey(name).c_str());
}

// For example, "/tmp/a" becomes "Z:\tmp\a".
std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string BuiltFile(const std::string& name) { return WindowsPath(ZEDRON_BIN_DIR) + "\\" + name; }

std::string ExampleFile(const std::string& name) {
  return WindowsPath(ZEDRON_SOURCE_DIR) + "\\examples\\" + name;
}

std::string FreshFolder(const std::string& name) {
  std::string root = WindowsPath(ZEDRON_WORK_DIR);
  // This fails harmlessly when the folder exists already; only the last level of the path is
  // created.
  CreateDirectoryA(root.c_str(), nullptr);
  std::string folder = root + "\\" + name;
  RemoveTree(Wide(folder));
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// An empty result can mean an empty file or one that couldn't be opened; FileExists tells a
// missing file apart.
Bytes ReadFileBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  Bytes bytes;
  char block[65536];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // Comparing the count also catches a size too large for the DWORD passed to WriteFile.
  return ok && written == bytes.size();
}

// A folder counts as existing too.
bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Converts by way of UTF-16. Both counts include the terminator, which the last resize drops, and
// characters that the code page lacks are replaced by its default or a similar one.
std::string InAnsiCodePage(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 1)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(std::max(size, 1)), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(), size, nullptr, nullptr);
  ansi.resize(ansi.size() - 1);
  return ansi;
}
