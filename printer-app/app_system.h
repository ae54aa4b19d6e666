// SPDX-License-Identifier: Apache-2.0
// The printer application's server: the PAPPL system that `server` runs,
// made from the options of its command line (-o NAME=VALUE). It honours what
// PAPPL's own server takes:
//
//   server-port=N             the TCP port (0 or none: PAPPL's choice)
//   listen-hostname=HOST      where to listen; 127.0.0.1 when not given
//   server-hostname=NAME      the host name in the server's URIs
//   log-file=PATH             the log ("-" for standard error, which a
//                             service manager takes into its journal)
//   log-level=fatal|error|warn|info|debug
//   spool-directory=PATH      where jobs are kept while they print
//   private-server            no TCP listener, only the local socket
//   server-options=LIST       none, dnssd-host, no-multi-queue, raw-socket,
//                             usb-printer, no-web-interface, web-log,
//                             web-network, web-remote, web-security, no-tls
//   admin-group=GROUP         whose members administer the server, as root
//                             does, on the local socket
//
// and three of its own: state-file=PATH, where the printers and their
// settings are saved and loaded from; file-device-folder=DIR, the folder
// for printers whose device is a file (platform/posix/device_rule.h; without
// it, file output is off); and local-socket=PATH, an absolute path, where
// the local socket goes instead of where PAPPL's clients look for it (the
// service puts it in its runtime folder, which a server that is not root
// can write, and links PAPPL's path, /run/NAME.sock, to it). PAPPL's
// auth-service is refused: the administrator is whoever reaches the local
// socket, and over TCP no one is (printer-app/admin_rule.h). A server on the loopback interface
// (or only on the local socket) runs without TLS, which would otherwise
// write certificates into the system's folders; the web interface is on,
// with a footer naming the program.
#pragma once

#include <pappl/pappl.h>

// The program's own subcommand, which papplMainloop was started with
// ("server", "add", "drivers", ...); only "server" listens and loads state.
void NoteSubcommand(const char* name);
// Runs the server subcommand with OPTIONS: the system, its TCP listener,
// its local socket restricted to the administrator (printer-app/
// local_socket.h, named after BASE_NAME, the program's file name), until
// it is shut down. Returns the program's exit status.
int RunSpoolServer(const char* base_name, int num_options, cups_option_t* options);
// papplMainloop's system callback: the system for OPTIONS, or null with
// the reason on standard error.
pappl_system_t* CreateSpoolSystem(int num_options, cups_option_t* options, void* data);
