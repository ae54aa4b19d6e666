// SPDX-License-Identifier: Apache-2.0
// Copies of spool-file bytes to the printer: the prefix and the trailer
// whole, in one write; byte ranges of the body in blocks of 512 KiB. A
// printer that takes bytes from a file gets them straight from the spool
// file; any other through one buffer.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "stream/sections.h"
#include "stream/send_state.h"
#include "stream/status.h"

// Sends the prefix or the trailer whole in one write. Returns 1 when sent or
// empty; 0 with status 3 (no start, a failed or short read), 8 (no memory)
// or 11 (the write failed).
int CopySection(SpoolFile* file, PrinterChannel* printer, uint32_t kind,
                const SpoolSections* sections, SendState* state, StatusCode* status);
// Sends COUNT bytes from FILE's position in blocks of 512 KiB. Returns 1, or
// 0 with status 10 when a read or write fails, a read is short or no buffer
// can be had. A strict copy holds its buffer in STATE's block buffer slot,
// where a failure leaves it for the closing of the job.
int CopyFileRange(SpoolFile* file, PrinterChannel* printer, uint32_t count, bool strict,
                  SendState* state, StatusCode* status);
