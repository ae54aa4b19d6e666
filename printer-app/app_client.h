// SPDX-License-Identifier: Apache-2.0
// The program's client subcommands before PAPPL's main loop takes them:
// whether the server's local socket lets this user in, and the two
// subcommands that the program does itself, delete and default -d, which
// PAPPL's own cannot do (they look for the printer's number where the
// server does not give it).
//
// PAPPL's client starts a private server of the user's own when it finds
// none it may reach, and would then report an administrator's operation as
// done there. Instead, a user who may not reach the socket is told that the
// operation is the administrator's, or that printing goes through the
// printer's address (-u ipp://127.0.0.1:PORT/ipp/print/NAME); and when no
// server answers at all, that one must be started. The program's shutdown
// returns once the server has stopped, where PAPPL's returns at once.
#pragma once

// Whether the subcommand SUBCOMMAND is the administrator's.
bool IsAdministratorsSubcommand(const char* subcommand, bool names_printer);
// Checks that the server of the program BASE_NAME answers this user on its
// local socket, for SUBCOMMAND (PRINTER: the -d printer, or null). Returns
// 1, or 0 after saying why on standard error.
int CheckServerReach(const char* base_name, const char* subcommand, const char* printer);
// Deletes the printer PRINTER of the server of BASE_NAME. Returns 1, or 0
// after saying why on standard error.
int DeleteSpoolPrinter(const char* base_name, const char* printer);
// Makes PRINTER the default printer of the server of BASE_NAME. Returns 1,
// or 0 after saying why on standard error.
int SetDefaultSpoolPrinter(const char* base_name, const char* printer);
// Stops the server of BASE_NAME and waits until it has stopped. Returns 1,
// or 0 after saying why on standard error.
int ShutDownServer(const char* base_name);
