// SPDX-License-Identifier: Apache-2.0
// Which devices a printer of the server may print to. A printer that writes
// files as the server's user could be turned against the machine (a line
// appended to a key file, a script dropped where one is run), so:
//
//   - socket://HOST:PORT and the schemes of real printers (usb, dnssd,
//     snmp) pass the rule, but without avahi-daemon no device named by
//     DNS-SD; the server offers socket and file alone
//     (platform/posix/device_schemes.h);
//   - file: is refused unless the server was started with a folder for file
//     output (-o file-device-folder=DIR); then only file:///DIR/NAME, NAME a
//     plain file name directly in that folder (no '/', no "..", no '?'
//     options, no '%' escapes, no '#'), the file already there;
//   - the folder must be an absolute path without links, a folder owned by
//     the server's user that no one else may write to. It is checked when
//     the server starts and again before each job, since the file is opened
//     anew for each job;
//   - any other scheme is refused.
//
// The server's own file device (platform/posix/device_schemes.h) asks
// FileDevicePath before each job, and opens the file for appending without
// following a link and without creating it.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Checks that FOLDER may hold the server's output files. Returns 1, or 0
// with the reason in *REASON.
int CheckFileFolder(const std::string& folder, std::string* reason);
// Makes FOLDER (empty: none) the server's folder for file output; it must
// have passed CheckFileFolder.
void SetFileFolder(const std::string& folder);
// The file that the file device DEVICE_URI writes, held to the rule (the
// folder checked again). Returns 1 with it in *PATH, or 0 with the reason.
int FileDevicePath(const char* device_uri, std::string* path, std::string* reason);
// Checks that a printer may print to DEVICE_URI. Returns 1, or 0 with the
// reason in *REASON.
int CheckDeviceUri(const char* device_uri, std::string* reason);
// Registers a stand-in for the dnssd scheme when DISCOVERY is false (no
// avahi-daemon: then DNS-SD devices are refused, and the log says why),
// then PAPPL's own usb, dnssd and snmp schemes; called once, after the
// server's device schemes, before any printer is made or loaded.
void RegisterDeviceSchemes(bool discovery);
// Whether avahi-daemon answers on its socket.
bool IsAvahiRunning();

// What is missing without avahi-daemon.
inline constexpr char kNeedsAvahi[] =
    "finding devices and DNS-SD device names need avahi-daemon, which is not running";
