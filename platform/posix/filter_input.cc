// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/filter_input.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/file_io.h"
#include "platform/spool_file.h"

namespace {

// The temporary file's path, where the signal handler can reach it without
// allocating; g_temp_made is set while the file exists.
char g_temp_path[4096];
volatile sig_atomic_t g_temp_made = 0;

constexpr size_t kCopyBlockSize = 64 * 1024;

// Calls only unlink and _exit, which are allowed in a signal handler; exit would run cleanup code
// in the middle of whatever was interrupted.
void EndOnTerm(int) {
  if (g_temp_made) unlink(g_temp_path);
  _exit(1);
}

// Blocks or unblocks SIGTERM, so that the file and its mark are made and
// dropped together.
void HoldTerm(bool hold) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // Unblocks whatever the mask was before, so holds must not nest.
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &term, nullptr);
}

// Copies IN to FD. Returns 1, or 0 with errno set.
int CopyAll(int in, int fd) {
  static uint8_t block[kCopyBlockSize];
  uint64_t total = 0;
  for (;;) {
    ssize_t got = read(in, block, sizeof(block));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) return 1;
    total += static_cast<uint64_t>(got);
    // Checked before the block is written; an input of exactly kMaxFilePosition bytes still
    // passes.
    if (total > kMaxFilePosition) {
      errno = EFBIG;
      return 0;
    }
    if (!WriteAll(fd, block, static_cast<uint32_t>(got))) return 0;
  }
}

}  // namespace

// There is one g_temp_path, so a second copy made before RemoveTempFile would lose the first one's
// name.
int CopyInputToTempFile(int in, std::string* path, int* error) {
  const char* folder = getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  static constexpr char kName[] = "/zedrontoraw-XXXXXX";
  // The size of kName, 20, counts its ending null, so a folder of up to 4076 characters fits.
  if (strlen(folder) + sizeof(kName) > sizeof(g_temp_path)) {
    *error = ENAMETOOLONG;
    return 0;
  }
  // A SIGTERM between creating the file and setting its mark would leave the file behind; held, it
  // arrives at the release below.
  HoldTerm(true);
  strcpy(g_temp_path, folder);
  strcat(g_temp_path, kName);
  int fd = mkostemp(g_temp_path, O_CLOEXEC);
  if (fd >= 0) g_temp_made = 1;
  int made_error = errno;
  HoldTerm(false);
  if (fd < 0) {
    *error = made_error;
    return 0;
  }

  int copied = CopyAll(in, fd);
  int copy_error = errno;
  // A failed close fails the copy too, but an earlier copy error is the one kept.
  if (close(fd) != 0 && copied) {
    copied = 0;
    copy_error = errno;
  }
  if (!copied) {
    RemoveTempFile();
    *error = copy_error;
    return 0;
  }
  *path = g_temp_path;
  return 1;
}

void RemoveTempFile() {
  // Held so that the handler cannot unlink the name again once it is free for another file.
  HoldTerm(true);
  if (g_temp_made) unlink(g_temp_path);
  g_temp_made = 0;
  HoldTerm(false);
}

int HandleFilterSignals() {
  struct sigaction term = {};
  term.sa_handler = EndOnTerm;
  sigemptyset(&term.sa_mask);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return sigaction(SIGTERM, &term, nullptr) == 0 && sigaction(SIGPIPE, &ignore, nullptr) == 0 ? 1
                                                                                              : 0;
}
