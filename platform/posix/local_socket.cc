// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/local_socket.h"

#include <errno.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The socket file that the server put in place, to remove it at the end.
dev_t g_socket_device = 0;
// Stays 0 until ListenOnLocalSocket succeeds, which RemoveLocalSocket takes to mean that there is
// nothing to remove.
ino_t g_socket_inode = 0;

// Connects to the local socket PATH. Returns 1, or 0 with errno set.
int ConnectLocalSocket(const std::string& path) {
  sockaddr_un address = {};
  // The copy below takes the terminating null too, so a path as long as sun_path is already one
  // byte too long.
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return 0;
  }
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // Kept across close, which may change errno: ReachLocalSocket tells a refusal from an absent
  // server by it.
  int error = errno;
  close(fd);
  errno = error;
  return connected == 0;
}

}  // namespace

std::string LocalSocketPath(const char* base_name, uid_t uid) {
  if (uid == 0) return std::string("/run/") + base_name + ".sock";
  return std::string(papplGetTempDir()) + "/" + base_name + std::to_string(uid) + ".sock";
}

std::string OwnLocalSocketPath(const char* base_name) {
  return LocalSocketPath(base_name, geteuid());
}

int ListenOnLocalSocket(pappl_system_t* system, const std::string& path, const char* admin_group,
                        std::string* reason) {
  // Asked first, because the rename below replaces whatever stands at PATH. A leftover socket file
  // that nobody listens on fails the connect and is simply replaced.
  if (ConnectLocalSocket(path)) {
    *reason = "another server answers on " + path;
    return 0;
  }
  gid_t group = getegid();
  mode_t mode = 0600;
  if (admin_group != nullptr && admin_group[0] != '\0') {
    struct group* entry = getgrnam(admin_group);
    if (entry == nullptr) {
      *reason = std::string("the admin-group '") + admin_group + "' is not a group of this system";
      return 0;
    }
    group = entry->gr_gid;
    mode = 0660;
  }

  // The socket is made where no one else can reach it, restricted, and
  // then moved into place. Its owner is changed only where it must be: the
  // service's system call filter refuses chown.
  std::string folder = path + ".XXXXXX";
  // mkdtemp fills in the X's within the string's own buffer and makes the folder with mode 0700.
  // The folder lies beside PATH, since rename cannot move a file to another file system.
  if (mkdtemp(folder.data()) == nullptr) {
    *reason = "cannot make a folder for the local socket beside " + path + ": " + strerror(errno);
    return 0;
  }
  const std::string made = folder + "/socket";
  int done = 0;
  struct stat info;
  if (!papplSystemAddListeners(system, made.c_str())) {
    *reason = "cannot listen on the local socket " + path;
  } else if (stat(made.c_str(), &info) != 0 ||
             ((info.st_uid != geteuid() || info.st_gid != group) &&
              chown(made.c_str(), geteuid(), group) != 0) ||
             chmod(made.c_str(), mode) != 0) {
    *reason = "cannot restrict the local socket " + path + ": " + strerror(errno);
  } else if (rename(made.c_str(), path.c_str()) != 0) {
    *reason = "cannot put the local socket at " + path + ": " + strerror(errno);
  } else if (stat(path.c_str(), &info) == 0) {
    // Device and inode together identify the file, so a socket that another server later puts at
    // the same path is not mistaken for this one.
    g_socket_device = info.st_dev;
    g_socket_inode = info.st_ino;
    done = 1;
  }
  // Runs on failure as well as success. After the rename the old name is gone and this does
  // nothing; before it, the socket must go first, as rmdir takes only an empty folder.
  unlink(made.c_str());
  rmdir(folder.c_str());
  return done;
}

void WakeServer(const std::string& path) { ConnectLocalSocket(path); }

void RemoveLocalSocket(const std::string& path) {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link at PATH that leads to the socket does not
  // match.
  if (g_socket_inode != 0 && lstat(path.c_str(), &info) == 0 && info.st_dev == g_socket_device &&
      info.st_ino == g_socket_inode) {
    unlink(path.c_str());
  }
}

SocketReach ReachLocalSocket(const char* base_name, std::string* path) {
  std::string own = LocalSocketPath(base_name, getuid());
  if (ConnectLocalSocket(own)) {
    *path = own;
    return kSocketAnswers;
  }
  // errno still comes from the failed connect here; the string assignment that follows could
  // change it.
  SocketReach reach = errno == EACCES ? kSocketRefused : kSocketAbsent;
  *path = own;
  if (getuid() != 0) {
    std::string root = LocalSocketPath(base_name, 0);
    if (ConnectLocalSocket(root)) {
      *path = root;
      return kSocketAnswers;
    }
    // When this user's socket refused and root's is absent, *PATH keeps the user's. When both
    // refused, or the user's was absent, it gets root's.
    if (reach != kSocketRefused || errno == EACCES) *path = root;
    if (errno == EACCES) reach = kSocketRefused;
  }
  return reach;
}
