// SPDX-License-Identifier: Apache-2.0
// The PAPPL device printer: the printer application's documents go to the
// device that the printer application's server opened for a job. Bytes are
// handed to the device in writes of at most 512 KiB (the send's block), so
// that a large job costs few system calls, and the job is checked
// for cancellation before each of them: a cancelled job stops at once with
// its write refused, and nothing more is written. Bytes from a file are
// taken only from memory, so that every byte goes through those writes. The
// device is told when its job starts and whether it ended whole
// (platform/posix/device_schemes.h).
#pragma once

#include <pappl/pappl.h>

#include <cstdint>

#include "platform/printer.h"

// The most bytes handed to the device in one write.
inline constexpr uint32_t kMostDeviceWriteBytes = 512 * 1024;

extern const PrinterKind kPapplPrinterKind;

// Opens a printer on DEVICE for JOB into *PRINTER; both stay the server's.
// Returns 1, or 0 with null in *PRINTER when there is no memory.
int OpenPapplPrinter(pappl_job_t* job, pappl_device_t* device, SpoolerPrinter** printer);
