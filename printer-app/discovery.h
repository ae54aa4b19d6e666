// SPDX-License-Identifier: Apache-2.0
// What the server does without avahi-daemon. PAPPL 1.3.1 finds devices and
// resolves dnssd:// URIs through avahi's client, and aborts the whole
// server on an assertion when the daemon is not there: on its "Add
// Printer" page (which lists devices), on a PAPPL-Find-Devices request and
// on a device named by its DNS-SD service. So, when avahi-daemon does not
// answer at start:
//
//   - the dnssd scheme is the server's own, which finds nothing and says
//     in the log that discovery needs avahi-daemon, and opens nothing;
//   - a printer whose device is dnssd:// or a DNS-SD service name
//     (socket://NAME._pdl-datastream._tcp.local/) is refused;
//   - "Add Printer" is a page of the server's own, which adds a printer by
//     its name and device URI (AddPrinterPage);
//   - the program's devices subcommand says that discovery needs the
//     daemon.
//
// The device side of this (IsAvahiRunning, the stand-in, the refusal) is
// in platform/posix/device_rule.h; the page is here.
//
// With avahi-daemon, PAPPL's own page and discovery are used.
#pragma once

#include <pappl/pappl.h>

#include "platform/posix/device_rule.h"

// The "Add Printer" page (/addprinter) for the system DATA, without the
// daemon: a form of a name and a device URI, for the administrator.
bool AddPrinterPage(pappl_client_t* client, void* data);
