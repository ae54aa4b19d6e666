// SPDX-License-Identifier: Apache-2.0
#include "testing/program_runner.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "testing/spool_builder.h"

namespace {

// Reads whatever FD has now into OUT; false at its end.
bool Drain(int fd, std::string* out) {
  char chunk[4096];
  // One read per call, at most 4096 bytes, so callers loop until the result is false.
  ssize_t got = read(fd, chunk, sizeof(chunk));
  if (got > 0) {
    out->append(chunk, static_cast<size_t>(got));
    return true;
  }
  // An interrupted read counts as still open and is tried again; end of file (0) and other errors
  // end the stream.
  return got < 0 && errno == EINTR;
}

// In a child process: runs PROGRAM with ARGS and the environment ENV in its
// place, or ends the child with status 127.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env) {
  // The arrays hold pointers into PROGRAM, ARGS and ENV, which stay alive until execve copies
  // them; execve needs a null after the last entry of each.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  // Reached only when execve fails. _exit skips the exit handlers and the unflushed stdio buffers
  // that fork copied from the parent, which exit would run and write a second time.
  _exit(127);
}

}  // namespace

std::string BuiltFile(const std::string& name) { return std::string(ZEDRON_BIN_DIR) + "/" + name; }

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env,
                      int timeout_seconds, const std::string& input) {
  // The null READY becomes an empty function, which the loop tests before calling, so no signal is
  // sent.
  return RunProgramAndTerminate(program, args, cwd, env, nullptr, nullptr, timeout_seconds, input);
}

ProgramRun RunProgramAndTerminate(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::vector<std::string>& env,
                                  const std::function<bool()>& ready, double* seconds_after,
                                  int timeout_seconds, const std::string& input) {
  ProgramRun run;
  timespec signalled = {};
  bool sent = false;
  // Set before the first early return, so that a run that never starts also reports -1.
  if (seconds_after != nullptr) *seconds_after = -1;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec drops the original pipe ends at execve; the copies that dup2 makes on
  // descriptors 1 and 2 do not inherit the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  pid_t child = fork();
  if (child == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // Opened before chdir, so a relative INPUT is looked up from this process's folder, while a
    // relative PROGRAM is looked up from CWD.
    int in = open(input.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    ExecProgram(program, args, env);
  }
  // While the parent held a writing end, its reads would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // time() counts whole seconds, so the limit can come up to a second early: started at 100.9 with
  // 60 seconds, it falls at 160.0.
  time_t deadline = time(nullptr) + timeout_seconds;
  bool out_open = true;
  bool err_open = true;
  while ((out_open || err_open) && time(nullptr) < deadline) {
    if (!sent && ready && ready()) {
      kill(child, SIGTERM);
      clock_gettime(CLOCK_MONOTONIC, &signalled);
      sent = true;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // The shorter wait keeps READY asked often until the signal goes out; after that, waking up
    // only serves the deadline. A timeout or an interrupted poll goes round again.
    if (poll(fds, 2, ready && !sent ? 50 : 200) <= 0) continue;
    // Any event leads to a read, because a pipe whose writers are gone may report POLLHUP without
    // POLLIN; that read returns 0 and closes the stream.
    if (out_open && fds[0].revents) out_open = Drain(out_pipe[0], &run.out);
    if (err_open && fds[1].revents) err_open = Drain(err_pipe[0], &run.err);
  }
  // A stream still open here means the deadline passed; without the kill, waitpid below could wait
  // for a program that never ends.
  if (out_open || err_open) kill(child, SIGKILL);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  // Taken after waitpid, so the exit itself is included. The nanosecond difference may be
  // negative: from 10.9 s to 12.1 s gives 2 - 0.8 = 1.2.
  if (sent && seconds_after != nullptr) {
    timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &ended);
    *seconds_after = static_cast<double>(ended.tv_sec - signalled.tv_sec) +
                     static_cast<double>(ended.tv_nsec - signalled.tv_nsec) / 1e9;
  }
  // A program ended by a signal, SIGTERM and SIGKILL included, keeps the status -1.
  if (WIFEXITED(wait_status)) run.exit_status = WEXITSTATUS(wait_status);
  return run;
}

ProgramRun RunProgramWithStderr(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, bool terminal,
                                const std::function<void()>& while_running) {
  ProgramRun run;
  int ends[2];
  if (terminal) {
    // openpty stores the controlling side first and the terminal second, so ends[0] is read and
    // ends[1] written just as with a pipe.
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) return run;
    // Raw, so that the bytes arrive as the program wrote them (no line feed
    // turned into a carriage return and line feed).
    termios modes;
    if (tcgetattr(ends[1], &modes) != 0) return run;
    cfmakeraw(&modes);
    if (tcsetattr(ends[1], TCSANOW, &modes) != 0) return run;
  } else if (pipe(ends) != 0) {
    return run;
  }
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  pid_t child = fork();
  if (child == 0) {
    int none = open("/dev/null", O_RDWR);
    if (none < 0 || dup2(none, STDIN_FILENO) < 0 || dup2(none, STDOUT_FILENO) < 0) _exit(127);
    if (dup2(ends[1], STDERR_FILENO) < 0) _exit(127);
    ExecProgram(program, args, env);
  }
  close(ends[1]);
  // Nothing is read during this call; a program that fills the pipe or terminal buffer blocks
  // until the loop below drains it.
  if (while_running) while_running();
  // A terminal's reading end reports EIO once the program has closed it.
  while (Drain(ends[0], &run.err)) {
  }
  close(ends[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) run.exit_status = WEXITSTATUS(wait_status);
  return run;
}

std::vector<std::string> Symbols(const std::string& path, SymbolTable table) {
  Bytes image = ReadFileBytes(path);
  std::vector<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  // The offset is checked first so that the subtraction cannot wrap, and dividing avoids an
  // overflowing product. With 1000 bytes and an offset of 800, 200 / 64 allows three section
  // headers.
  if (header->e_shoff > image.size() ||
      header->e_shnum > (image.size() - header->e_shoff) / sizeof(Elf64_Shdr)) {
    return names;
  }
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  const uint32_t wanted = table == kExported ? SHT_DYNSYM : SHT_SYMTAB;
  for (int i = 0; i < header->e_shnum; i++) {
    if (sections[i].sh_type != wanted) continue;
    // A symbol table's sh_link is the index of the section holding its names.
    const Elf64_Shdr& strings = sections[sections[i].sh_link];
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t s = 0; s < count; s++) {
      const Elf64_Sym& symbol = symbols[s];
      if (symbol.st_name == 0) continue;
      if (table == kExported) {
        // Undefined entries are imports from other modules, not exports.
        if (symbol.st_shndx == SHN_UNDEF) continue;
        if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
        // Global, weak and unique global (the standard library's template
        // statics) symbols are all seen by other modules.
        if (ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) continue;
      }
      names.emplace_back(
          reinterpret_cast<const char*>(image.data() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

void* LoadBuiltSymbol(const std::string& name, const char* symbol, void** handle) {
  *handle = dlopen(BuiltFile(name).c_str(), RTLD_NOW | RTLD_LOCAL);
  // A null handle must not reach dlsym: there it means the default search order, which could find
  // a symbol of the same name elsewhere in the process.
  return *handle != nullptr ? dlsym(*handle, symbol) : nullptr;
}

void UnloadBuiltLibrary(void* handle) { dlclose(handle); }
