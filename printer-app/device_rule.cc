// SPDX-License-Identifier: Apache-2.0
#include "printer-app/device_rule.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

// PAPPL's own device schemes, which it adds only while no scheme is
// registered: the server registers its file device first and adds these
// after it.
extern "C" void _papplDeviceAddNetworkSchemes(void);
extern "C" void _papplDeviceAddUSBScheme(void);

namespace {

constexpr char kFilePrefix[] = "file://";

// The folder for file output; empty when file output is off.
std::mutex g_folder_lock;
std::string g_folder;

// Returns a copy made under the lock, so callers can go on using the folder's name after the lock
// is released, even while SetFileFolder replaces it.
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
  // The rest of the URI is used as the path just as it stands, with nothing decoded or split off,
  // so characters that have a meaning in a URI are refused.
  if (file.find_first_of("?#%") != std::string::npos) {
    *reason = "a file device takes no options or escapes ('?', '#', '%')";
    return 0;
  }
  // With the folder /srv/out (8 characters), /srv/out/a.prn gives the name a.prn, from position 9.
  // A path too short to hold a name gives an empty one, which the next test refuses.
  const std::string name = file.size() > folder.size() + 1 ? file.substr(folder.size() + 1) : "";
  // The folder's text is compared first, so the index after it is in range. The '/' there tells
  // /srv/out/x from /srv/outer/x, and a further '/' in the name would lead into a subfolder.
  if (file.compare(0, folder.size(), folder) != 0 || file[folder.size()] != '/' || name.empty() ||
      name.find('/') != std::string::npos || name == "." || name == "..") {
    *reason = "a file device is a plain file name directly in " + folder;
    return 0;
  }
  *path = file;
  return 1;
}

// The file device's open callback: the file of DEVICE_URI, opened for
// appending when the rule still holds, without following a link and
// without creating it.
bool OpenFileDevice(pappl_device_t* device, const char* device_uri, const char*) {
  std::string path;
  std::string reason;
  // Both rules are applied again at each open, not only when the printer is added, since the
  // folder's owner or mode may have changed in between.
  if (!FilePathOf(device_uri, &path, &reason) || !CheckFileFolder(FileFolder(), &reason)) {
    papplDeviceError(device, "The file device %s is refused: %s.", device_uri, reason.c_str());
    return false;
  }
  // O_NOFOLLOW guards only the last part of the path; links in the folder's own path are caught by
  // CheckFileFolder. O_APPEND puts each write after what the file already holds.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // errno is saved before close can change it. A file that opens but is not a regular one, such
    // as a device node, is reported as EINVAL.
    const int error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) close(fd);
    papplDeviceError(device, "Unable to open '%s': %s", path.c_str(),
                     error == ELOOP ? "it is a link" : strerror(error));
    return false;
  }
  // The descriptor is kept in allocated memory because the device's data is a pointer: null then
  // means "not open", which a descriptor of 0 stored directly could not be told from.
  // CloseFileDevice frees it.
  int* data = static_cast<int*>(malloc(sizeof(int)));
  if (data == nullptr) {
    close(fd);
    papplDeviceError(device, "Unable to open '%s': out of memory", path.c_str());
    return false;
  }
  *data = fd;
  papplDeviceSetData(device, data);
  return true;
}

// Clears the device's data after freeing it, so a second close does nothing and a later write
// returns -1 instead of using a closed descriptor.
void CloseFileDevice(pappl_device_t* device) {
  int* data = static_cast<int*>(papplDeviceGetData(device));
  if (data == nullptr) return;
  close(*data);
  free(data);
  papplDeviceSetData(device, nullptr);
}

// A file has no answers to give, so a read reports zero bytes, not an error.
ssize_t ReadFileDevice(pappl_device_t*, void*, size_t) { return 0; }

// Writes all of BUFFER, retrying interrupted writes; -1 on an error.
ssize_t WriteFileDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
  int* data = static_cast<int*>(papplDeviceGetData(device));
  if (data == nullptr) return -1;
  const char* from = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < bytes) {
    // write may take less than it is offered: of 10 bytes it may take 6, and the next round offers
    // the 4 from position 6.
    ssize_t wrote = write(*data, from + done, bytes - done);
    if (wrote < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    done += static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(done);
}

pappl_preason_t FileDeviceStatus(pappl_device_t*) { return PAPPL_PREASON_NONE; }

}  // namespace

// The tests run from the path's form to the folder's mode and stop at the first that fails, so
// REASON names one cause. It is left unchanged on success.
int CheckFileFolder(const std::string& folder, std::string* reason) {
  char resolved[PATH_MAX];
  struct stat info;
  if (folder.empty() || folder[0] != '/') {
    *reason = "the folder for file output '" + folder + "' is not an absolute path";
    return 0;
  }
  // lstat runs only if realpath succeeded, so errno belongs to the call that failed.
  if (realpath(folder.c_str(), resolved) == nullptr || lstat(folder.c_str(), &info) != 0) {
    *reason = "the folder for file output " + folder + " cannot be used: " + strerror(errno);
    return 0;
  }
  // Comparing the text also refuses a trailing '/', which realpath drops. FilePathOf relies on
  // this when it expects the separator right after the folder's name.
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
  // Mode 0755 passes; 0775 fails on the group's bit. A sticky folder such as /tmp, mode 1777,
  // fails too.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *reason = "the folder for file output " + folder + " may be written by others than the " +
              "server's user";
    return 0;
  }
  return 1;
}

// Stores the folder without checking it; the check is made when a URI is offered or a device is
// opened. An empty string turns file output off.
void SetFileFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folder_lock);
  g_folder = folder;
}

int CheckDeviceUri(const char* device_uri, std::string* reason) {
  if (device_uri == nullptr) {
    *reason = "the printer has no device";
    return 0;
  }
  // For these schemes only the scheme is looked at; the rest of the URI is not examined here.
  for (const char* scheme : {"socket", "usb", "dnssd", "snmp"}) {
    if (HasScheme(device_uri, scheme)) return 1;
  }
  // Tests for "file:" without the slashes, so that a form such as file:/srv/out/a.prn gets
  // FilePathOf's explanation and not the message about unknown schemes.
  if (strncmp(device_uri, "file:", 5) == 0) {
    std::string path;
    return FilePathOf(device_uri, &path, reason) && CheckFileFolder(FileFolder(), reason);
  }
  *reason = "its scheme is not one of socket, usb, dnssd, snmp or file";
  return 0;
}

void RegisterDeviceSchemes() {
  // The null after the type is the list callback: file devices are never offered by discovery and
  // must be named by URI.
  papplDeviceAddScheme2("file", PAPPL_DEVTYPE_FILE, nullptr, OpenFileDevice, CloseFileDevice,
                        ReadFileDevice, WriteFileDevice, FileDeviceStatus, nullptr, nullptr);
  _papplDeviceAddNetworkSchemes();
  _papplDeviceAddUSBScheme();
}
