// SPDX-License-Identifier: Apache-2.0
// What the Windows program tests share, run inside the Wine prefix as a
// Windows program: running a program with its message boxes read and closed
// as a user would close them, printers defined in the registry, folders and
// files of a test's own, and the texts of the message file.
//
// Under Wine's null graphics driver a message box waits as it does on
// Windows: a box is found among the top-level windows of class "#32770"
// that belong to the process watched, its caption and its text (the child
// control 0xFFFF) are read, and OK is pressed for it.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testing/message_texts.h"

// One message box as the user saw it: caption and text, in the ANSI code page.
struct ShownBox {
  std::string caption;
  std::string text;
};

// What one run of a program did.
struct WindowsRun {
  bool finished = false;  // false: still running at the timeout, and ended then
  DWORD exit_status = 0;
  std::vector<ShownBox> boxes;  // in the order shown
  std::string err;              // what it wrote on standard output and error
};

// Runs PROGRAM (a Windows path) with ARGS, each quoted as Windows splits a
// command line, in the folder CWD. Every message box it shows is read and
// closed; after TIMEOUT_SECONDS the program is ended.
WindowsRun RunWindowsProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, int timeout_seconds = 60);

// Closes the message boxes that this process shows (from a send entry
// called in it), from a thread of its own, while it lives.
struct BoxWatch {
  std::vector<ShownBox> boxes;
  std::atomic<bool> stop{false};
  std::thread thread;
};
void StartBoxWatch(BoxWatch* watch);
void StopBoxWatch(BoxWatch* watch);

// Defines the printer NAME in the registry, with no driver, its port PORT (a
// file that receives each document's bytes when the document ends).
bool DefineRegistryPrinter(const std::string& name, const std::string& port);
void RemoveRegistryPrinter(const std::string& name);

// The Windows path (Z:\...) of the Linux path PATH.
std::string WindowsPath(const std::string& path);
// The built program or library NAME (a Windows path).
std::string BuiltFile(const std::string& name);
// The file NAME of the source tree's examples/ (a Windows path).
std::string ExampleFile(const std::string& name);
// An empty folder for the test NAME, made anew (a Windows path, no
// separator at its end).
std::string FreshFolder(const std::string& name);

using Bytes = std::string;
// The bytes of the file PATH; empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);

// The text TEXT (UTF-8) in the ANSI code page of this process.
std::string InAnsiCodePage(const std::string& text);

// The caption that the system gives a box shown without one, in English.
extern const char kDefaultCaption[];
// The keep notice's caption from the NT family's send entry.
extern const char kKeepNoticeCaption[];
// The keep notice for the spool file PATH.
std::string KeepNoticeText(const std::string& path);
