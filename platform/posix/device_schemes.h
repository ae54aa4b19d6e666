// SPDX-License-Identifier: Apache-2.0
// The device schemes of the printer application's server, both its own:
// `socket://HOST:PORT` and `file:///PATH`. PAPPL adds its own schemes only
// while no scheme is registered, so registering ours first means that
// `usb://`, `dnssd://` and `snmp://` are not offered: their writes block
// until the device reads, and a cancel could not end such a job.
//
// The socket device connects at the first byte a job sends, not when PAPPL
// opens the device, so that a job refused before its first byte opens no
// connection. Its writes wait in short steps, so that:
// - a cancelled job gives its write up at once and resets the connection;
// - a device that takes no data for the stall time (kDefaultStallSeconds
//   unless the server is told otherwise) is told, in the job's message and
//   the log, as "the printer at HOST:PORT has taken no data for N s", and the
//   printer shows `offline` until the device reads again; the job waits, as
//   for a printer out of paper, and goes on then;
// - a device that cannot be reached is told the same way and tried again
//   every few seconds until it answers or the job is cancelled.
// A job cut short (cancelled or failed after bytes went out) drops what PAPPL
// still holds of it and closes its connection, so that the next job starts
// on a new connection and the device never reads it as the rest of a cut
// record.
//
// The file device writes at the end of a plain file that exists, opened
// without following a link (PAPPL opens it for each job); a job cut short is
// taken out of the file again, so that it holds whole jobs only.
#pragma once

#include <pappl/pappl.h>

#include <string>

// The time without progress after which a device that takes no data is told.
inline constexpr int kDefaultStallSeconds = 60;

// Finds the file that the file device DEVICE_URI names, holding it to the
// server's rule for file output. Returns 1 with the file's path in *PATH,
// or 0 with the reason in *REASON.
using FileDeviceRule = int (*)(const char* device_uri, std::string* path, std::string* reason);

// The file that DEVICE_URI names, any file: the rule of a server that holds
// file devices to no rule of its own.
int FileOfDeviceUri(const char* device_uri, std::string* path, std::string* reason);

// Registers the server's device schemes; STALL_SECONDS (at least 1) is the
// socket device's stall time, and FILE_RULE is asked before each job which
// file a file device writes. Call before anything opens or lists devices.
void AddDeviceSchemes(int stall_seconds, FileDeviceRule file_rule);

// Tells DEVICE that JOB's bytes go to it next, so that its writes see JOB's
// cancel and tell JOB of a stall. Devices of other schemes ignore it.
void StartDeviceJob(pappl_device_t* device, pappl_job_t* job);

// Tells DEVICE that its job has ended, WHOLE when the job's document was
// ended; a job that was not whole, or whose writes were given up, is cut
// short. Devices of other schemes ignore it.
void EndDeviceJob(pappl_device_t* device, bool whole);
