// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/output_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/posix/file_io.h"
#include "spooler.h"

namespace {

// Follows the symbolic links of PATH's last part into *TARGET, the file that
// a document for PATH replaces (PATH itself when it is no link; a link's
// target need not exist). Returns 1, or 0 with errno set (ELOOP for a chain
// of links that does not end).
int ResolveLinks(const char* path, std::string* target) {
  constexpr int kMaxLinks = 40;
  *target = path;
  for (int followed = 0; followed <= kMaxLinks; followed++) {
    struct stat info;
    if (lstat(target->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 1;
    char link[PATH_MAX];
    // A link whose target fills the buffer may have been cut: refused
    // rather than followed to some other file.
    ssize_t length = readlink(target->c_str(), link, sizeof(link));
    if (length < 0) return 0;
    if (length >= static_cast<ssize_t>(sizeof(link))) {
      errno = ENAMETOOLONG;
      return 0;
    }
    link[length] = '\0';
    size_t slash = target->rfind('/');
    if (link[0] == '/' || slash == std::string::npos) {
      *target = link;
    } else {
      *target = target->substr(0, slash + 1) + link;
    }
  }
  errno = ELOOP;
  return 0;
}

// Opens the existing file PATH, which stat found as EXISTING, for writing in
// place, without creating it or waiting for a FIFO to be read; a regular
// file is emptied. Returns the descriptor, in blocking mode, or -1 with
// errno set: EAGAIN when PATH no longer names that file (it was replaced or
// removed in between), so that nothing else is ever truncated.
int OpenInPlace(const char* path, const struct stat& existing) {
  // Opened without waiting: a FIFO that nobody reads would otherwise hold
  // the program for ever, and is refused instead. The writes then wait as
  // usual, so that a slow reader takes the whole document.
  int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) errno = EAGAIN;
    return -1;
  }
  struct stat opened;
  int error = 0;
  int flags = -1;
  if (fstat(fd, &opened) != 0) {
    error = errno;
  } else if (opened.st_dev != existing.st_dev || opened.st_ino != existing.st_ino) {
    error = EAGAIN;
  } else if (S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
    error = errno;
  } else if ((flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Gives the file FD the owner and group of EXISTING when it has others.
// Returns 1, or 0 with errno set when that is not allowed.
int KeepOwner(int fd, const struct stat* existing) {
  struct stat made;
  if (fstat(fd, &made) != 0) return 0;
  if (made.st_uid == existing->st_uid && made.st_gid == existing->st_gid) return 1;
  return fchown(fd, existing->st_uid, existing->st_gid) == 0 ? 1 : 0;
}

// Whether the file name ENTRY is of the temporary files' naming for the
// file NAME: "." NAME "." then a process number, '-' and six digits.
bool IsTemporaryName(const char* entry, const std::string& name) {
  if (entry[0] != '.' || strncmp(entry + 1, name.c_str(), name.size()) != 0) return false;
  const char* tag = entry + 1 + name.size();
  if (*tag++ != '.') return false;
  const char* digits = tag;
  while (*tag >= '0' && *tag <= '9') tag++;
  if (tag == digits || *tag++ != '-') return false;
  for (int i = 0; i < 6; i++, tag++) {
    if (*tag < '0' || *tag > '9') return false;
  }
  return *tag == '\0';
}

// Takes the lock of the open temporary file FD, which a run holds while it
// writes the file, without waiting. Returns 1 when it was free, 0 with errno
// set otherwise (EWOULDBLOCK: another process holds it).
int TakeWriterLock(int fd) {
  int taken = -1;
  do {
    taken = flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR && !SpoolerInterrupted());
  return taken == 0 ? 1 : 0;
}

// Removes the temporary files for NAME in FOLDER ("" for the current one)
// that a run left behind when it was killed: those whose writer's lock can
// be taken, since a live run holds its file's lock until its document is
// completed or abandoned. KEEP, the caller's own, is passed over, and so is
// anything that is not a regular file of that naming.
void RemoveLeftovers(const std::string& folder, const std::string& name, const std::string& keep) {
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name, name)) continue;
    std::string path = folder + entry->d_name;
    if (path == keep) continue;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Removed only when the name still stands for the file whose lock was
    // taken.
    struct stat locked;
    struct stat named;
    if (fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && TakeWriterLock(fd) &&
        lstat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(listing);
}

// Creates a new, hidden temporary file in the folder of TARGET, with the
// mode and owner of EXISTING (null: the mode a new file gets), and holds
// its writer's lock; then removes the temporary files for TARGET that
// killed runs left behind. Returns the descriptor with the file's name in
// *TEMP_PATH, or -1 with errno set.
int CreateTemporaryFile(const std::string& target, const struct stat* existing,
                        std::string* temp_path) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hosts may open file printers on several threads.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char tag[32];
    snprintf(tag, sizeof(tag), ".%d-%06u", static_cast<int>(getpid()),
             (static_cast<unsigned>(now.tv_nsec) ^ serial++) % 1000000);
    std::string candidate = folder + "." + name + tag;
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Another run that took the new file for a leftover before its lock was
    // held removes it: another name is tried. A file system without these
    // locks still takes the document; its leftovers then stay.
    bool locked = TakeWriterLock(fd) == 1;
    struct stat made;
    if ((!locked && errno == EWOULDBLOCK) || (fstat(fd, &made) == 0 && made.st_nlink == 0)) {
      close(fd);
      continue;
    }
    // An existing file keeps its mode and its owner. A file that we cannot
    // give back to its owner is written in place instead (the caller's
    // fallback), as one in a folder that takes no new file.
    if (existing != nullptr &&
        (fchmod(fd, existing->st_mode & 07777) != 0 || !KeepOwner(fd, existing))) {
      int error = errno;
      close(fd);
      unlink(candidate.c_str());
      errno = error;
      return -1;
    }
    *temp_path = candidate;
    if (locked) RemoveLeftovers(folder, name, candidate);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int SystemRename(const char* from, const char* to) { return rename(from, to); }

}  // namespace

const OutputFileOps kSystemOutputFileOps = {.rename = SystemRename};
const OutputFileOps* g_output_file_ops = &kSystemOutputFileOps;

int CreateOutputFile(const char* path, std::string* temp_path, std::string* target) {
  // The file is looked at, then opened as what it was: one that took its
  // name in between is looked at afresh.
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; attempt++) {
    temp_path->clear();
    if (!ResolveLinks(path, target)) return -1;
    struct stat existing;
    bool exists = stat(target->c_str(), &existing) == 0;
    int fd = -1;
    if (exists && !S_ISREG(existing.st_mode)) {
      fd = OpenInPlace(target->c_str(), existing);
    } else {
      fd = CreateTemporaryFile(*target, exists ? &existing : nullptr, temp_path);
      if (fd >= 0 || !exists) return fd;
      // The folder takes no new file: a file that is itself writable is
      // written in place.
      int temp_error = errno;
      fd = OpenInPlace(target->c_str(), existing);
      if (fd < 0 && errno != EAGAIN) errno = temp_error;
    }
    if (fd >= 0 || errno != EAGAIN) return fd;
  }
  return -1;
}

int CommitOutputFile(int fd, const std::string& temp_path, const std::string& target) {
  if (temp_path.empty()) return CloseFile(fd);
  // No fsync: the rename already makes a failed or abandoned job leave the
  // file as it was, and flushing a large job to the disk would cost more
  // than the job itself. The writer's lock is held through the rename by a
  // second descriptor, so that no other run takes the file for a leftover.
  int lock_holder = dup(fd);
  bool done = CloseFile(fd) == 1;
  int error = errno;
  bool renamed = done && g_output_file_ops->rename(temp_path.c_str(), target.c_str()) == 0;
  if (done && !renamed) error = errno;
  if (!renamed) unlink(temp_path.c_str());
  if (lock_holder >= 0) close(lock_holder);
  errno = error;
  return renamed ? 1 : 0;
}

void DiscardOutputFile(int fd, const std::string& temp_path) {
  // Removed while its lock is still held.
  if (!temp_path.empty()) unlink(temp_path.c_str());
  if (fd >= 0) close(fd);
}
