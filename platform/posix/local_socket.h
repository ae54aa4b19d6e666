// SPDX-License-Identifier: Apache-2.0
// The server's local socket, where the program's own subcommands (add,
// delete, submit, ...) reach it, at the path where PAPPL's clients look:
// /run/NAME.sock for a server run as root, TMPDIR/NAME<uid>.sock for one run
// by another user (NAME is the program's file name), unless the server is
// told another (the service's, in its runtime folder, which /run/NAME.sock
// links to).
//
// Whoever reaches the socket is the administrator (PAPPL authorises every
// local client), so the socket is made in a folder of its own that only the
// server's user can enter, given its owner, group and mode there (0600, or
// 0660 for the members of the admin-group), and only then moved into place:
// no client can connect before the socket is restricted.
#pragma once

#include <pappl/pappl.h>
#include <sys/types.h>

#include <string>

// The local socket of the server of the program BASE_NAME run by UID.
std::string LocalSocketPath(const char* base_name, uid_t uid);
// The local socket of a server of BASE_NAME run by this process's user.
std::string OwnLocalSocketPath(const char* base_name);
// Adds SYSTEM's listener on the local socket PATH, reachable by the server's
// user and by the members of ADMIN_GROUP (null or empty: none). Returns 1,
// or 0 with the reason in *REASON.
int ListenOnLocalSocket(pappl_system_t* system, const std::string& path, const char* admin_group,
                        std::string* reason);
// Removes the socket at PATH when it is still the one ListenOnLocalSocket
// put there.
void RemoveLocalSocket(const std::string& path);

// Connects to the local socket PATH and hangs up: PAPPL's main loop wakes
// at a new connection (to see that it was asked to stop).
void WakeServer(const std::string& path);

// What a client finds at a server's local socket.
enum SocketReach {
  kSocketAnswers,  // a server answers and this user may talk to it
  kSocketRefused,  // a server's socket is there but this user may not use it
  kSocketAbsent,   // no server answers
};
// Which of the sockets that PAPPL's client for BASE_NAME would use (this
// user's own server's, then root's) answers for this user; *PATH gets the
// socket that answers, or the one that refused, or root's.
SocketReach ReachLocalSocket(const char* base_name, std::string* path);
