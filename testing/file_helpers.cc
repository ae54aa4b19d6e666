// SPDX-License-Identifier: Apache-2.0
#include "testing/file_helpers.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Wraps system calls for the tests, turning errors into plain return values: 0, false, -1 or an
// empty text. HoldLock and OpenIdleReader hand out open descriptors that the caller owns until
// ReleaseLock or CloseReader closes them.
int MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0 ? 1 : 0; }

int MakeLink(const std::string& target, const std::string& path) {
  return symlink(target.c_str(), path.c_str()) == 0 ? 1 : 0;
}

int MakeNullDevice(const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? 1 : 0;
}

int SetMode(const std::string& path, unsigned mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 1 : 0;
}

bool CanRead(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

int Remove(const std::string& path) { return unlink(path.c_str()) == 0 ? 1 : 0; }

int MakeSparseFile(const std::string& path, long long size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return sized ? 1 : 0;
}

int HoldLock(const std::string& path) {
  int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (holder < 0) return -1;
  // An flock lock belongs to the open file description, so it conflicts even with another open in
  // this same process. LOCK_NB makes a taken lock fail at once instead of blocking the test.
  if (flock(holder, LOCK_EX | LOCK_NB) != 0) {
    close(holder);
    return -1;
  }
  return holder;
}

void ReleaseLock(int holder) { close(holder); }

std::string ConvertCp932(const std::string& text, const char* codeset) {
  return ConvertText(text, "CP932", codeset);
}

std::string ConvertText(const std::string& text, const char* from, const char* to) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  // Room for four output bytes per input byte. A conversion that needs more makes iconv fail, and
  // the result is then empty.
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* next = out.data();
  size_t out_left = out.size();
  size_t done = iconv(converter, &in, &in_left, &next, &out_left);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return "";
  // Cuts off the unused room: 2 bytes in give 8 of room, and with 5 left over the text is 3 bytes
  // long.
  out.resize(out.size() - out_left);
  return out;
}

int OpenIdleReader(const std::string& path) {
  // Without O_NONBLOCK this open would block until a writer came.
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

void CloseReader(int reader) { close(reader); }

int QueuedBytes(int reader) {
  int queued = 0;
  return ioctl(reader, FIONREAD, &queued) == 0 ? queued : -1;
}
