// Runs a built program for the program tests and collects what it printed.
#pragma once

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
// The built program or library NAME.
std::string BuiltFile(const std::string& name);
