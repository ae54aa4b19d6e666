// SPDX-License-Identifier: Apache-2.0
// Who may do what on the server. Everyone may print, see the printers and
// jobs, and cancel, hold, release or add documents to a job that carries
// their own name. Everything else (adding, deleting, changing, pausing,
// disabling or holding printers, the default printer, the system's
// settings, discovery, the web interface's forms, shutting down) is the
// administrator's: root, or a member of the server's admin-group, on the
// local socket, which only they can reach (platform/posix/local_socket.h).
//
// PAPPL itself lets every local-socket client do anything and asks the
// authentication callback (AuthorizeClient) about every other client; that
// callback therefore refuses every administrator's operation over TCP,
// loopback included. A job's owner is the requesting-user-name of the
// request that made it, which IPP does not authenticate: over TCP, a job is
// cancelled by a request that names its owner.
#pragma once

#include <pappl/pappl.h>

// What a TCP client may do with an IPP operation.
enum OperationAccess {
  kAnyone,     // printing and looking
  kJobOwner,   // only on a job that carries the requester's name
  kAdminOnly,  // only the administrator, on the local socket
};

// What a TCP client may do with OPERATION.
OperationAccess AccessOfOperation(ipp_op_t operation);
// The system's authentication callback, asked for TCP clients only:
// HTTP_STATUS_CONTINUE when CLIENT may go on, else HTTP_STATUS_FORBIDDEN.
http_status_t AuthorizeClient(pappl_client_t* client, const char* group, gid_t group_id,
                              void* data);
// The printer-create callback: puts a guard before PAPPL's printer home
// page, whose form (pause, resume, hold new jobs, set as default, print a
// test page) PAPPL 1.3.1 takes without asking who posts it: a post is the
// administrator's.
void GuardPrinterPages(pappl_printer_t* printer, void* data);
