// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/device_schemes.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// PAPPL's own file scheme, which it adds itself only while no scheme is
// registered. Exported by libpappl 1.3 though not declared in its headers.
extern "C" void _papplDeviceAddFileScheme(void);

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait of a write or a connect lasts before the job's cancel
// is looked at again.
constexpr int kStepMilliseconds = 200;
// How long one attempt to connect lasts, and the pause between attempts.
constexpr auto kConnectTime = std::chrono::seconds(10);
constexpr auto kConnectPause = std::chrono::seconds(5);

int g_stall_seconds = kDefaultStallSeconds;

// One connection to a socket printer, kept while PAPPL keeps the device
// open (possibly across jobs).
struct SocketDevice {
  std::string host;
  std::string port;
  std::string where;  // HOST:PORT, as the printer is named in messages
  int fd = -1;
  pappl_job_t* job = nullptr;         // the job whose bytes go out now, if any
  bool job_given_up = false;          // a write of that job was given up
  bool job_told = false;              // that job's message tells of a stall
  std::atomic<bool> offline = false;  // the printer shows offline for this device
  bool dropping = false;              // writes are taken and dropped
};

// The socket devices open now: a device of another scheme holds data of
// PAPPL's own, so a device is known to be ours only by this list.
std::mutex g_devices_lock;
std::vector<SocketDevice*> g_devices;

SocketDevice* FindSocketDevice(pappl_device_t* device) {
  void* data = papplDeviceGetData(device);
  std::lock_guard<std::mutex> lock(g_devices_lock);
  auto found = std::find(g_devices.begin(), g_devices.end(), data);
  return found == g_devices.end() ? nullptr : *found;
}

void CloseConnection(SocketDevice* socket_device) {
  if (socket_device->fd >= 0) close(socket_device->fd);
  socket_device->fd = -1;
}

// Closes the connection at once, dropping what the system still holds to
// send: the device reads nothing more of a cancelled job.
void ResetConnection(SocketDevice* socket_device) {
  if (socket_device->fd >= 0) {
    linger at_once = {1, 0};
    setsockopt(socket_device->fd, SOL_SOCKET, SO_LINGER, &at_once, sizeof(at_once));
  }
  CloseConnection(socket_device);
}

bool JobIsCancelled(const SocketDevice* socket_device) {
  return socket_device->job != nullptr && papplJobIsCanceled(socket_device->job);
}

// Shows the printer offline and tells the job and the log MESSAGE.
void TellTrouble(SocketDevice* socket_device, const std::string& message) {
  pappl_job_t* job = socket_device->job;
  if (job == nullptr) return;
  if (!socket_device->offline) {
    papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
    socket_device->offline = true;
  }
  papplJobSetMessage(job, "%s", message.c_str());
  papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", message.c_str());
  socket_device->job_told = true;
}

// Takes the offline reason back once the device takes data again.
void TellRecovered(SocketDevice* socket_device) {
  if (!socket_device->offline) return;
  pappl_job_t* job = socket_device->job;
  socket_device->offline = false;
  if (job == nullptr) return;
  papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  papplJobSetMessage(job, "Job printing.");
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "the printer at %s takes data again",
              socket_device->where.c_str());
}

// One attempt to connect, given up when the job is cancelled. Returns 1, or
// 0 with the system's reason in *REASON.
int ConnectOnce(SocketDevice* socket_device, std::string* reason) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int looked_up =
      getaddrinfo(socket_device->host.c_str(), socket_device->port.c_str(), &hints, &list);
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
    while (error == EINPROGRESS && !JobIsCancelled(socket_device) && Clock::now() < end) {
      pollfd waiting = {fd, POLLOUT, 0};
      if (poll(&waiting, 1, kStepMilliseconds) > 0) {
        socklen_t size = sizeof(error);
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
    if (error == 0) {
      socket_device->fd = fd;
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
int Connect(SocketDevice* socket_device) {
  std::string reason;
  while (!ConnectOnce(socket_device, &reason)) {
    if (socket_device->job == nullptr || JobIsCancelled(socket_device)) return 0;
    TellTrouble(socket_device,
                "the printer at " + socket_device->where + " cannot be reached: " + reason);
    auto end = Clock::now() + kConnectPause;
    while (Clock::now() < end) {
      if (JobIsCancelled(socket_device)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMilliseconds));
    }
  }
  return 1;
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
  SocketDevice* socket_device = new (std::nothrow) SocketDevice;
  if (socket_device == nullptr) {
    papplDeviceError(device, "No memory for the socket device.");
    return false;
  }
  socket_device->host = host;
  socket_device->port = std::to_string(port);
  socket_device->where = socket_device->host + ":" + socket_device->port;
  {
    std::lock_guard<std::mutex> lock(g_devices_lock);
    g_devices.push_back(socket_device);
  }
  papplDeviceSetData(device, socket_device);
  return true;
}

void CloseSocketDevice(pappl_device_t* device) {
  SocketDevice* socket_device = FindSocketDevice(device);
  if (socket_device == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_devices_lock);
    g_devices.erase(std::find(g_devices.begin(), g_devices.end(), socket_device));
  }
  CloseConnection(socket_device);
  papplDeviceSetData(device, nullptr);
  delete socket_device;
}

// Reads what the device sends back, waiting a moment at most.
ssize_t ReadSocketDevice(pappl_device_t* device, void* buffer, size_t bytes) {
  SocketDevice* socket_device = FindSocketDevice(device);
  if (socket_device == nullptr || socket_device->fd < 0) return -1;
  pollfd waiting = {socket_device->fd, POLLIN, 0};
  if (poll(&waiting, 1, kStepMilliseconds) <= 0) return 0;
  ssize_t got = recv(socket_device->fd, buffer, bytes, 0);
  return got < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : got;
}

// Writes all BYTES, connecting first when the device has no connection.
// Returns BYTES, or -1 when the job was cancelled (the connection is then
// reset) or the device failed (the connection is then closed).
ssize_t WriteSocketDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
  SocketDevice* socket_device = FindSocketDevice(device);
  if (socket_device == nullptr) return -1;
  if (socket_device->dropping) return static_cast<ssize_t>(bytes);
  const char* at = static_cast<const char*>(buffer);
  size_t left = bytes;
  auto since = Clock::now();  // the last progress
  int stalls_told = 0;
  auto give_up = [&]() -> ssize_t {
    if (JobIsCancelled(socket_device)) ResetConnection(socket_device);
    CloseConnection(socket_device);
    socket_device->job_given_up = true;
    return -1;
  };
  while (left > 0) {
    if (JobIsCancelled(socket_device)) return give_up();
    if (socket_device->fd < 0) {
      if (!Connect(socket_device)) return give_up();
      since = Clock::now();
    }
    pollfd waiting = {socket_device->fd, POLLOUT, 0};
    if (poll(&waiting, 1, kStepMilliseconds) > 0) {
      ssize_t sent = send(socket_device->fd, at, left, MSG_NOSIGNAL);
      if (sent > 0) {
        at += sent;
        left -= static_cast<size_t>(sent);
        since = Clock::now();
        stalls_told = 0;
        TellRecovered(socket_device);
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        papplDeviceError(device, "the printer at %s took no more data: %s",
                         socket_device->where.c_str(), strerror(errno));
        return give_up();
      }
    }

    // A device that takes no data is told once per stall time; without a
    // job to tell it to and to cancel, the write is given up.
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count();
    if (waited >= static_cast<long long>(g_stall_seconds) * (stalls_told + 1)) {
      if (socket_device->job == nullptr) return give_up();
      stalls_told++;
      TellTrouble(socket_device, "the printer at " + socket_device->where +
                                     " has taken no data for " + std::to_string(waited) + " s");
    }
  }
  return static_cast<ssize_t>(bytes);
}

pappl_preason_t SocketDeviceStatus(pappl_device_t* device) {
  SocketDevice* socket_device = FindSocketDevice(device);
  return socket_device != nullptr && socket_device->offline ? PAPPL_PREASON_OFFLINE
                                                            : PAPPL_PREASON_NONE;
}

}  // namespace

void AddDeviceSchemes(int stall_seconds) {
  g_stall_seconds = stall_seconds > 0 ? stall_seconds : kDefaultStallSeconds;
  papplDeviceAddScheme2("socket", PAPPL_DEVTYPE_SOCKET, nullptr, OpenSocketDevice,
                        CloseSocketDevice, ReadSocketDevice, WriteSocketDevice, SocketDeviceStatus,
                        nullptr, nullptr);
  _papplDeviceAddFileScheme();
}

void StartDeviceJob(pappl_device_t* device, pappl_job_t* job) {
  SocketDevice* socket_device = FindSocketDevice(device);
  if (socket_device == nullptr) return;
  socket_device->job = job;
  socket_device->job_given_up = false;
  socket_device->job_told = false;
}

void EndDeviceJob(pappl_device_t* device, bool whole) {
  SocketDevice* socket_device = FindSocketDevice(device);
  if (socket_device == nullptr) return;
  pappl_job_t* job = socket_device->job;
  if (!whole || socket_device->job_given_up) {
    // What PAPPL still holds of the cut job is dropped, and its connection
    // closed: the next job starts on a connection of its own.
    socket_device->dropping = true;
    papplDeviceFlush(device);
    socket_device->dropping = false;
    if (JobIsCancelled(socket_device)) ResetConnection(socket_device);
    CloseConnection(socket_device);
  } else if (socket_device->job_told && job != nullptr) {
    papplJobSetMessage(job, "Job completed.");
  }
  if (socket_device->offline && job != nullptr) {
    papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
  }
  socket_device->offline = false;
  socket_device->job = nullptr;
  socket_device->job_given_up = false;
  socket_device->job_told = false;
}
