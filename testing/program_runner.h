// SPDX-License-Identifier: Apache-2.0
// Runs a built program for the program tests and collects what it printed;
// reads the symbols of a built file and loads a built library.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs PROGRAM with ARGS (argument 0 excluded) in the folder CWD, with the
// environment ENV (NAME=VALUE each) in place of this process's, reading the
// file INPUT (default /dev/null) as its standard input. Gives up and kills
// the program after TIMEOUT_SECONDS.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env,
                      int timeout_seconds = 60, const std::string& input = "/dev/null");
// Runs PROGRAM as RunProgram does and sends it SIGTERM as soon as READY
// (asked every 50 ms) returns true; the run's end follows. *SECONDS_AFTER
// gets the time from the signal to the program's end (-1 when no signal was
// sent).
ProgramRun RunProgramAndTerminate(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::vector<std::string>& env,
                                  const std::function<bool()>& ready, double* seconds_after,
                                  int timeout_seconds = 60, const std::string& input = "/dev/null");
// Runs PROGRAM with ARGS and the environment ENV, its standard error on a
// new pseudo-terminal (raw: bytes pass unchanged) when TERMINAL, else on a
// pipe, and its standard input and output on /dev/null. Calls WHILE_RUNNING
// once the program has started, then collects standard error (into `err`)
// until the program ends.
ProgramRun RunProgramWithStderr(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, bool terminal,
                                const std::function<void()>& while_running);
// The built program or library NAME.
std::string BuiltFile(const std::string& name);

// Which symbols Symbols lists: those that the file exports (its dynamic
// symbol table: defined, visible, global, weak or unique global), or every
// named symbol of its full symbol table, local ones included (empty when it
// is stripped).
enum SymbolTable { kExported, kAll };
// The names in the symbol table TABLE of the ELF file PATH, as they stand
// (C++ names mangled).
std::vector<std::string> Symbols(const std::string& path, SymbolTable table);
// Loads the built library NAME and returns the address of its symbol SYMBOL,
// with the library's handle in *HANDLE; null when either is missing.
void* LoadBuiltSymbol(const std::string& name, const char* symbol, void** handle);
// Unloads a library that LoadBuiltSymbol loaded.
void UnloadBuiltLibrary(void* handle);
