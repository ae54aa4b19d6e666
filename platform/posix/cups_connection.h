// SPDX-License-Identifier: Apache-2.0
// The CUPS printer's connection to the print server that libcups is set up
// to use (CUPS_SERVER, client.conf), as lp reaches it: made within a time
// limit, its waits ended by a signal that ends the send or by a server that
// stays silent too long; and why a request failed, in the server's own
// words when it answered, else the system's.
#pragma once

#include <cups/cups.h>

#include <string>

// How long a connection to the server may take to be made.
inline constexpr int kConnectTimeoutMs = 10000;

// Reports one line through the reporter: "CUPS: ", WHAT and, when given,
// the server's or the system's own text.
void ReportCupsError(const std::string& what, const std::string& detail);

// Connects to the server, as lp does. Returns the connection, or null with
// the cause in REASON.
http_t* ConnectCupsServer(std::string* reason);
// Lets a signal that ends the send end the waits on the connection HTTP
// that carries a document.
void WatchForInterrupts(http_t* http);
// The server, as a report names it ("host:port", or a local socket's path).
std::string ServerName();

// Clears what tells why the next request failed; called before each one.
void BeginRequest();
// Whether the HTTP layer gave up waiting for the server during the request.
bool GaveUpWaitingForServer();
// Whether STATUS is an IPP success.
bool Succeeded(ipp_status_t status);
// True when the server answered the last request on HTTP with a refusal:
// an HTTP error, or an IPP error in an HTTP success.
bool ServerRefused(http_t* http);
// Why the last request on HTTP failed, as it stands now: the server's own
// text when it answered, else the system's error for the connection
// (SAVED_ERRNO, taken right after the failed call), else that the server
// went away without a word.
std::string RequestFailure(http_t* http, int saved_errno);
