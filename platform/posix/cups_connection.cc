// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/cups_connection.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "spooler.h"

namespace {

// How long the server may stay silent while a request is under way before
// we give up. The silence is counted in steps of a second, so that a signal
// that ends the send is seen within one.
constexpr int kIoTimeoutSeconds = 30;
constexpr double kWaitStepSeconds = 1.0;
// How long each address may take to answer when we ask why a connection
// failed.
constexpr int kProbeTimeoutMs = 1000;
constexpr char kNoAnswerInTime[] = "the server did not answer in time";
constexpr char kInterrupted[] = "interrupted by a signal";

// Set when the HTTP layer gave up waiting for the server during a request,
// and the seconds that the server has stayed silent during it.
bool g_gave_up_waiting = false;
int g_silent_seconds = 0;

// True for the errors of an address that this machine cannot use at all (no
// IPv6, say), which say less than the error of another address.
bool IsUnusableAddress(int error) { return error == EADDRNOTAVAIL || error == EAFNOSUPPORT; }

// The system's error for one connection to ADDRESS (SIZE bytes), 0 when it
// connects now.
int ProbeAddress(const sockaddr* address, socklen_t size) {
  int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  int error = connect(fd, address, size) == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    pollfd waiting = {fd, POLLOUT, 0};
    int ready = poll(&waiting, 1, kProbeTimeoutMs);
    socklen_t length = sizeof(error);
    if (ready == 0) {
      error = ETIMEDOUT;
    } else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
  }
  close(fd);
  return error;
}

// Why no connection to the server HOST (a name, an address or the path of a
// local socket) on PORT could be made, in the system's words. libcups
// reports every address that refuses or fails as "Host is down", so the
// cause is asked of the system again, one attempt per address.
std::string ConnectionFailure(const char* host, int port) {
  int best = 0;
  if (host[0] == '/') {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strlen(host) >= sizeof(address.sun_path)) return strerror(ENAMETOOLONG);
    memcpy(address.sun_path, host, strlen(host) + 1);
    best = ProbeAddress(reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } else {
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
      name = name.substr(1, name.size() - 2);
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int failure = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (failure != 0) return failure == EAI_SYSTEM ? strerror(errno) : gai_strerror(failure);
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
      int error = ProbeAddress(at->ai_addr, at->ai_addrlen);
      if (error != 0 && (best == 0 || (IsUnusableAddress(best) && !IsUnusableAddress(error)))) {
        best = error;
      }
    }
    freeaddrinfo(found);
  }
  return best != 0 ? strerror(best) : "the server did not take the connection";
}

// Called by the HTTP layer after each second that the server stays silent:
// tells it to give up when the silence has lasted too long, or, on a
// document connection (DOCUMENT not null), when a signal ended the send.
int GiveUpWaiting(http_t*, void* document) {
  bool interrupted = document != nullptr && SpoolerInterrupted();
  if (!interrupted && ++g_silent_seconds < kIoTimeoutSeconds) return 1;
  g_gave_up_waiting = true;
  return 0;
}

// Milliseconds on a clock that only moves forward.
int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void ReportCupsError(const std::string& what, const std::string& detail) {
  std::string line = "CUPS: " + what;
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  SpoolerReport(line.c_str());
}

void BeginRequest() {
  errno = 0;
  g_gave_up_waiting = false;
  g_silent_seconds = 0;
}

bool GaveUpWaitingForServer() { return g_gave_up_waiting; }

bool Succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

bool ServerRefused(http_t* http) {
  http_status_t answered = httpGetStatus(http);
  const char* text = cupsLastErrorString();
  return answered >= HTTP_STATUS_MULTIPLE_CHOICES ||
         (answered == HTTP_STATUS_OK && !Succeeded(cupsLastError()) && text != nullptr &&
          text[0] != '\0');
}

std::string RequestFailure(http_t* http, int saved_errno) {
  if (g_gave_up_waiting) return SpoolerInterrupted() ? kInterrupted : kNoAnswerInTime;
  if (ServerRefused(http)) {
    http_status_t answered = httpGetStatus(http);
    return answered == HTTP_STATUS_OK ? cupsLastErrorString() : httpStatus(answered);
  }
  int error = httpError(http);
  if (error == 0) error = saved_errno;
  return error != 0 ? strerror(error) : "the server closed the connection";
}

void WatchForInterrupts(http_t* http) {
  httpSetTimeout(http, kWaitStepSeconds, GiveUpWaiting, http);
}

std::string ServerName() {
  std::string named = cupsServer();
  if (named[0] != '/') {
    // Appended in two steps: GCC 12 at -O3 takes ":" + std::to_string()
    // for an overlapping copy (-Wrestrict) and fails the Release build.
    named += ':';
    named += std::to_string(ippPort());
  }
  return named;
}

http_t* ConnectCupsServer(std::string* reason) {
  const char* server = cupsServer();
  int64_t began = NowMs();
  http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (http == nullptr) {
    *reason = NowMs() - began >= kConnectTimeoutMs ? strerror(ETIMEDOUT)
                                                   : ConnectionFailure(server, ippPort());
    return nullptr;
  }
  httpSetTimeout(http, kWaitStepSeconds, GiveUpWaiting, nullptr);
  return http;
}
