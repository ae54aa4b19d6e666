// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/device_schemes.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait of a write or a connect lasts before the job's cancel
// is looked at again.
constexpr int kStepMilliseconds = 200;
// How long one attempt to connect lasts, and the pause between attempts.
constexpr auto kConnectTime = std::chrono::seconds(10);
constexpr auto kConnectPause = std::chrono::seconds(5);

int g_stall_seconds = kDefaultStallSeconds;
FileDeviceRule g_file_rule = FileOfDeviceUri;

// One open device: a connection to a socket printer, kept while PAPPL keeps
// the device open (possibly across jobs), or a file, which PAPPL opens for
// each job.
struct AppDevice {
  bool is_file = false;
  std::string host;
  std::string port;
  std::string where;  // HOST:PORT, as the printer is named in messages; a file's path
  int fd = -1;
  off_t job_start = 0;                // a file's length when its job began
  pappl_job_t* job = nullptr;         // the job whose bytes go out now, if any
  bool job_given_up = false;          // a write of that job was given up
  bool job_told = false;              // that job's message tells of a stall
  std::atomic<bool> offline = false;  // the printer shows offline for this device
  bool dropping = false;              // writes are taken and dropped
};

// The devices of these schemes open now: the job's side is given whatever
// device PAPPL opened, and its data is taken as ours only when listed here.
std::mutex g_devices_lock;
std::vector<AppDevice*> g_devices;

AppDevice* FindAppDevice(pappl_device_t* device) {
  void* data = papplDeviceGetData(device);
  std::lock_guard<std::mutex> lock(g_devices_lock);
  auto found = std::find(g_devices.begin(), g_devices.end(), data);
  return found == g_devices.end() ? nullptr : *found;
}

void CloseConnection(AppDevice* app_device) {
  if (app_device->fd >= 0) close(app_device->fd);
  app_device->fd = -1;
}

// Closes the connection at once, dropping what the system still holds to
// send: the device reads nothing more of a cancelled job.
void ResetConnection(AppDevice* app_device) {
  if (app_device->fd >= 0) {
    linger at_once = {1, 0};
    setsockopt(app_device->fd, SOL_SOCKET, SO_LINGER, &at_once, sizeof(at_once));
  }
  CloseConnection(app_device);
}

bool JobIsCancelled(const AppDevice* app_device) {
  return app_device->job != nullptr && papplJobIsCanceled(app_device->job);
}

// Shows the printer offline and tells the job and the log MESSAGE.
void TellTrouble(AppDevice* app_device, const std::string& message) {
  pappl_job_t* job = app_device->job;
  if (job == nullptr) return;
  if (!app_device->offline) {
    papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
    app_device->offline = true;
  }
  papplJobSetMessage(job, "%s", message.c_str());
  papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", message.c_str());
  app_device->job_told = true;
}

// Takes the offline reason back once the device takes data again.
void TellRecovered(AppDevice* app_device) {
  if (!app_device->offline) return;
  pappl_job_t* job = app_device->job;
  app_device->offline = false;
  if (job == nullptr) return;
  papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  papplJobSetMessage(job, "Job printing.");
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "the printer at %s takes data again",
              app_device->where.c_str());
}

// One attempt to connect, given up when the job is cancelled. Returns 1, or
// 0 with the system's reason in *REASON.
int ConnectOnce(AppDevice* app_device, std::string* reason) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int looked_up = getaddrinfo(app_device->host.c_str(), app_device->port.c_str(), &hints, &list);
  if (looked_up != 0) {
    *reason = gai_strerror(looked_up);
    return 0;
  }
  *reason = "no address";
  for (addrinfo* at = list; at != nullptr; at = at->ai_next) {
    int fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      *reason = strerror(errno);
      continue;
    }
    int error = connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
    auto end = Clock::now() + kConnectTime;
    while (error == EINPROGRESS && !JobIsCancelled(app_device) && Clock::now() < end) {
      pollfd waiting = {fd, POLLOUT, 0};
      if (poll(&waiting, 1, kStepMilliseconds) > 0) {
        socklen_t size = sizeof(error);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
    if (error == 0) {
      app_device->fd = fd;
      freeaddrinfo(list);
      return 1;
    }
    *reason = error == EINPROGRESS ? "no answer" : strerror(error);
    close(fd);
  }
  freeaddrinfo(list);
  return 0;
}

// Connects, trying again after a pause until the device answers or the job
// is cancelled; a device that cannot be reached is told. Returns 1, or 0
// when the job was cancelled or there is no job to wait for.
int Connect(AppDevice* app_device) {
  std::string reason;
  std::string told;
  while (!ConnectOnce(app_device, &reason)) {
    if (app_device->job == nullptr || JobIsCancelled(app_device)) return 0;
    std::string trouble = "the printer at " + app_device->where + " cannot be reached: " + reason;
    if (trouble != told) TellTrouble(app_device, trouble);
    told = trouble;
    auto end = Clock::now() + kConnectPause;
    while (Clock::now() < end) {
      if (JobIsCancelled(app_device)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMilliseconds));
    }
  }
  return 1;
}

// Makes APP_DEVICE the data of DEVICE, known as one of ours.
void KeepAppDevice(pappl_device_t* device, AppDevice* app_device) {
  {
    std::lock_guard<std::mutex> lock(g_devices_lock);
    g_devices.push_back(app_device);
  }
  papplDeviceSetData(device, app_device);
}

bool OpenSocketDevice(pappl_device_t* device, const char* device_uri, const char*) {
  char scheme[32];
  char userpass[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof(scheme), userpass,
                      sizeof(userpass), host, sizeof(host), &port, resource,
                      sizeof(resource)) < HTTP_URI_STATUS_OK ||
      host[0] == '\0') {
    papplDeviceError(device, "Bad socket device URI '%s'.", device_uri);
    return false;
  }
  if (port <= 0) port = 9100;
  AppDevice* app_device = new (std::nothrow) AppDevice;
  if (app_device == nullptr) {
    papplDeviceError(device, "No memory for the socket device.");
    return false;
  }
  app_device->host = host;
  app_device->port = std::to_string(port);
  app_device->where = app_device->host + ":" + app_device->port;
  KeepAppDevice(device, app_device);
  return true;
}

void CloseAppDevice(pappl_device_t* device) {
  AppDevice* app_device = FindAppDevice(device);
  if (app_device == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_devices_lock);
    g_devices.erase(std::find(g_devices.begin(), g_devices.end(), app_device));
  }
  CloseConnection(app_device);
  papplDeviceSetData(device, nullptr);
  delete app_device;
}

// Reads what the device sends back, waiting a moment at most.
ssize_t ReadSocketDevice(pappl_device_t* device, void* buffer, size_t bytes) {
  AppDevice* app_device = FindAppDevice(device);
  if (app_device == nullptr || app_device->fd < 0) return -1;
  pollfd waiting = {app_device->fd, POLLIN, 0};
  if (poll(&waiting, 1, kStepMilliseconds) <= 0) return 0;
  ssize_t got = recv(app_device->fd, buffer, bytes, 0);
  return got < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : got;
}

// Writes all BYTES, connecting first when the device has no connection.
// Returns BYTES, or -1 when the job was cancelled (the connection is then
// reset) or the device failed (the connection is then closed).
ssize_t WriteSocketDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
  AppDevice* app_device = FindAppDevice(device);
  if (app_device == nullptr) return -1;
  if (app_device->dropping) return static_cast<ssize_t>(bytes);
  const char* at = static_cast<const char*>(buffer);
  size_t left = bytes;
  auto since = Clock::now();  // the last progress
  int stalls_told = 0;
  auto give_up = [&]() -> ssize_t {
    if (JobIsCancelled(app_device)) ResetConnection(app_device);
    CloseConnection(app_device);
    app_device->job_given_up = true;
    return -1;
  };
  while (left > 0) {
    if (JobIsCancelled(app_device)) return give_up();
    if (app_device->fd < 0) {
      if (!Connect(app_device)) return give_up();
      since = Clock::now();
    }
    pollfd waiting = {app_device->fd, POLLOUT, 0};
    if (poll(&waiting, 1, kStepMilliseconds) > 0) {
      ssize_t sent = send(app_device->fd, at, left, MSG_NOSIGNAL);
      if (sent > 0) {
        at += sent;
        left -= static_cast<size_t>(sent);
        since = Clock::now();
        stalls_told = 0;
        TellRecovered(app_device);
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        papplDeviceError(device, "the printer at %s took no more data: %s",
                         app_device->where.c_str(), strerror(errno));
        return give_up();
      }
    }

    // A device that takes no data is told once per stall time; without a
    // job to tell it to and to cancel, the write is given up.
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count();
    if (waited >= static_cast<long long>(g_stall_seconds) * (stalls_told + 1)) {
      if (app_device->job == nullptr) return give_up();
      stalls_told++;
      TellTrouble(app_device, "the printer at " + app_device->where + " has taken no data for " +
                                  std::to_string(waited) + " s");
    }
  }
  return static_cast<ssize_t>(bytes);
}

// Opens the plain file that the URI names, which must exist; a link is not
// followed, and nothing but a plain file is written.
bool OpenFileDevice(pappl_device_t* device, const char* device_uri, const char*) {
  std::string path;
  std::string reason;
  if (!g_file_rule(device_uri, &path, &reason)) {
    papplDeviceError(device, "The file device %s is refused: %s.", device_uri, reason.c_str());
    return false;
  }
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    papplDeviceError(device, "Unable to open '%s': %s", path.c_str(),
                     errno == ELOOP ? "it is a link" : strerror(errno));
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    papplDeviceError(device, "'%s' is not a plain file.", path.c_str());
    close(fd);
    return false;
  }
  AppDevice* app_device = new (std::nothrow) AppDevice;
  if (app_device == nullptr) {
    papplDeviceError(device, "No memory for the file device.");
    close(fd);
    return false;
  }
  app_device->is_file = true;
  app_device->where = path;
  app_device->fd = fd;
  app_device->job_start = info.st_size;
  KeepAppDevice(device, app_device);
  return true;
}

ssize_t ReadFileDevice(pappl_device_t*, void*, size_t) { return -1; }

// Writes all BYTES at the file's end. Returns BYTES, or -1 when the file
// takes no more.
ssize_t WriteFileDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
  AppDevice* app_device = FindAppDevice(device);
  if (app_device == nullptr || app_device->fd < 0) return -1;
  if (app_device->dropping) return static_cast<ssize_t>(bytes);
  const char* at = static_cast<const char*>(buffer);
  size_t left = bytes;
  while (left > 0) {
    ssize_t written = write(app_device->fd, at, left);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) {
      papplDeviceError(device, "Unable to write to '%s': %s", app_device->where.c_str(),
                       written < 0 ? strerror(errno) : "nothing written");
      app_device->job_given_up = true;
      return -1;
    }
    at += written;
    left -= static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(bytes);
}

pappl_preason_t SocketDeviceStatus(pappl_device_t* device) {
  AppDevice* app_device = FindAppDevice(device);
  return app_device != nullptr && app_device->offline ? PAPPL_PREASON_OFFLINE : PAPPL_PREASON_NONE;
}

}  // namespace

int FileOfDeviceUri(const char* device_uri, std::string* path, std::string* reason) {
  char scheme[32];
  char userpass[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof(scheme), userpass,
                      sizeof(userpass), host, sizeof(host), &port, resource,
                      sizeof(resource)) < HTTP_URI_STATUS_OK ||
      strchr(resource, '?') != nullptr) {
    *reason = "a file device is file:///PATH, without options";
    return 0;
  }
  *path = resource;
  return 1;
}

void AddDeviceSchemes(int stall_seconds, FileDeviceRule file_rule) {
  g_stall_seconds = stall_seconds > 0 ? stall_seconds : kDefaultStallSeconds;
  g_file_rule = file_rule != nullptr ? file_rule : FileOfDeviceUri;
  papplDeviceAddScheme2("socket", PAPPL_DEVTYPE_SOCKET, nullptr, OpenSocketDevice, CloseAppDevice,
                        ReadSocketDevice, WriteSocketDevice, SocketDeviceStatus, nullptr, nullptr);
  papplDeviceAddScheme2("file", PAPPL_DEVTYPE_FILE, nullptr, OpenFileDevice, CloseAppDevice,
                        ReadFileDevice, WriteFileDevice, nullptr, nullptr, nullptr);
}

void StartDeviceJob(pappl_device_t* device, pappl_job_t* job) {
  AppDevice* app_device = FindAppDevice(device);
  if (app_device == nullptr) return;
  app_device->job = job;
  app_device->job_given_up = false;
  app_device->job_told = false;
  if (app_device->is_file) {
    struct stat info;
    if (fstat(app_device->fd, &info) == 0) app_device->job_start = info.st_size;
  }
}

void EndDeviceJob(pappl_device_t* device, bool whole) {
  AppDevice* app_device = FindAppDevice(device);
  if (app_device == nullptr) return;
  pappl_job_t* job = app_device->job;
  if (!whole || app_device->job_given_up) {
    // What PAPPL still holds of the cut job is dropped, and its connection
    // closed: the next job starts on a connection of its own.
    app_device->dropping = true;
    papplDeviceFlush(device);
    app_device->dropping = false;
    if (app_device->is_file) {
      // A file keeps the jobs one after another: the cut one is taken out.
      if (ftruncate(app_device->fd, app_device->job_start) != 0) {
        papplDeviceError(device, "Unable to take the cut job out of '%s': %s",
                         app_device->where.c_str(), strerror(errno));
      }
    } else {
      if (JobIsCancelled(app_device)) ResetConnection(app_device);
      CloseConnection(app_device);
    }
  } else if (app_device->job_told && job != nullptr) {
    papplJobSetMessage(job, "Job completed.");
  }
  if (app_device->offline && job != nullptr) {
    papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  }
  app_device->offline = false;
  app_device->job = nullptr;
  app_device->job_given_up = false;
  app_device->job_told = false;
}
