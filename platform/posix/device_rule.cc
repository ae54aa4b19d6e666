// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/device_rule.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>

// PAPPL's own device schemes for USB printers and for network printers
// found by DNS-SD or SNMP, which it adds by itself only while no scheme is
// registered: the server registers its socket and file devices first and
// adds these after them (a scheme already registered is left alone, so the
// server's socket device stays). They are exported but unpublished calls of
// the PAPPL 1.3 series, which the package's dependency holds it to; the
// program binds its symbols at start, so a PAPPL without them stops it at
// once instead of failing a job.
extern "C" void _papplDeviceAddNetworkSchemes(void);
extern "C" void _papplDeviceAddUSBScheme(void);

namespace {

constexpr char kFilePrefix[] = "file://";
constexpr char kAvahiSocket[] = "/run/avahi-daemon/socket";

// The dnssd scheme without avahi-daemon: it finds nothing, saying why in
// the log, and opens nothing.
bool ListNothing(pappl_device_cb_t, void*, pappl_deverror_cb_t err_cb, void* err_data) {
  if (err_cb != nullptr)
    err_cb("DNS-SD discovery needs avahi-daemon, which is not running.", err_data);
  return false;
}

bool OpenNothing(pappl_device_t* device, const char* device_uri, const char*) {
  papplDeviceError(device, "Unable to open '%s': %s.", device_uri, kNeedsAvahi);
  return false;
}

void CloseNothing(pappl_device_t*) {}
ssize_t ReadNothing(pappl_device_t*, void*, size_t) { return -1; }
ssize_t WriteNothing(pappl_device_t*, const void*, size_t) { return -1; }
pappl_preason_t StatusOfNothing(pappl_device_t*) { return PAPPL_PREASON_OTHER; }

// The folder for file output; empty when file output is off.
std::mutex g_folder_lock;
std::string g_folder;
// Whether avahi-daemon answered when the server started.
bool g_discovery = true;

std::string FileFolder() {
  std::lock_guard<std::mutex> lock(g_folder_lock);
  return g_folder;
}

// Whether URI begins with SCHEME followed by "://".
bool HasScheme(const char* uri, const char* scheme) {
  size_t length = strlen(scheme);
  return strncmp(uri, scheme, length) == 0 && strncmp(uri + length, "://", 3) == 0;
}

// The path of the output file of the file: URI DEVICE_URI, checked against
// the rule. Returns 1 with the path in *PATH, or 0 with the reason.
int FilePathOf(const char* device_uri, std::string* path, std::string* reason) {
  const std::string folder = FileFolder();
  if (folder.empty()) {
    *reason = "file output is off (the server was started without -o file-device-folder=DIR)";
    return 0;
  }
  if (strncmp(device_uri, kFilePrefix, sizeof(kFilePrefix) - 1) != 0 ||
      device_uri[sizeof(kFilePrefix) - 1] != '/') {
    *reason = "a file device is file:///" + folder.substr(1) + "/NAME";
    return 0;
  }
  const std::string file = device_uri + sizeof(kFilePrefix) - 1;
  if (file.find_first_of("?#%") != std::string::npos) {
    *reason = "a file device takes no options or escapes ('?', '#', '%')";
    return 0;
  }
  const std::string name = file.size() > folder.size() + 1 ? file.substr(folder.size() + 1) : "";
  if (file.compare(0, folder.size(), folder) != 0 || file[folder.size()] != '/' || name.empty() ||
      name.find('/') != std::string::npos || name == "." || name == "..") {
    *reason = "a file device is a plain file name directly in " + folder;
    return 0;
  }
  *path = file;
  return 1;
}

}  // namespace

int CheckFileFolder(const std::string& folder, std::string* reason) {
  char resolved[PATH_MAX];
  struct stat info;
  if (folder.empty() || folder[0] != '/') {
    *reason = "the folder for file output '" + folder + "' is not an absolute path";
    return 0;
  }
  if (realpath(folder.c_str(), resolved) == nullptr || lstat(folder.c_str(), &info) != 0) {
    *reason = "the folder for file output " + folder + " cannot be used: " + strerror(errno);
    return 0;
  }
  if (folder != resolved) {
    *reason = "the folder for file output " + folder + " is reached through a link or a '.' or " +
              "'..' (its real path is " + resolved + ")";
    return 0;
  }
  if (!S_ISDIR(info.st_mode)) {
    *reason = "the folder for file output " + folder + " is not a folder";
    return 0;
  }
  if (info.st_uid != geteuid()) {
    *reason = "the folder for file output " + folder + " is not owned by the server's user";
    return 0;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *reason = "the folder for file output " + folder + " may be written by others than the " +
              "server's user";
    return 0;
  }
  return 1;
}

void SetFileFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folder_lock);
  g_folder = folder;
}

int FileDevicePath(const char* device_uri, std::string* path, std::string* reason) {
  return FilePathOf(device_uri, path, reason) && CheckFileFolder(FileFolder(), reason);
}

int CheckDeviceUri(const char* device_uri, std::string* reason) {
  if (device_uri == nullptr) {
    *reason = "the printer has no device";
    return 0;
  }
  if (!g_discovery && (HasScheme(device_uri, "dnssd") || strstr(device_uri, "._tcp") != nullptr)) {
    *reason = kNeedsAvahi;
    return 0;
  }
  for (const char* scheme : {"socket", "usb", "dnssd", "snmp"}) {
    if (HasScheme(device_uri, scheme)) return 1;
  }
  if (strncmp(device_uri, "file:", 5) == 0) {
    std::string path;
    return FilePathOf(device_uri, &path, reason) && CheckFileFolder(FileFolder(), reason);
  }
  *reason = "its scheme is not one of socket, usb, dnssd, snmp or file";
  return 0;
}

bool IsAvahiRunning() {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, kAvahiSocket, sizeof(address.sun_path) - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answers;
}

void RegisterDeviceSchemes(bool discovery) {
  g_discovery = discovery;
  if (!discovery) {
    papplDeviceAddScheme2("dnssd", PAPPL_DEVTYPE_DNS_SD, ListNothing, OpenNothing, CloseNothing,
                          ReadNothing, WriteNothing, StatusOfNothing, nullptr, nullptr);
  }
  _papplDeviceAddNetworkSchemes();
  _papplDeviceAddUSBScheme();
}
