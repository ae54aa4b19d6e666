// SPDX-License-Identifier: Apache-2.0
// The printer channel: the one place where the system reaches the spooler.
// A `PrinterChannel` is the caller's printer handle; every operation takes
// the caller's reference to it, as the send entry gets it. The operations
// that send bytes count them on the progress line of the send STATE, if it
// has one.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "spooler.h"
#include "stream/send_state.h"
#include "stream/status.h"

using PrinterChannel = SpoolerPrinter*;

// Sends COUNT bytes in one write. Returns 1 when every byte was accepted.
int WritePrinter(PrinterChannel* printer, const void* bytes, uint32_t count, SendState* state);
// Sends COUNT bytes of records in one write to the printer behind PRINTER.
// Returns 1, or 0 with status 10.
int WriteRecords(PrinterChannel* printer, const uint8_t* bytes, uint32_t count, SendState* state,
                 StatusCode* status);
// Sends one record with a one-byte value (L = 2), a word value (L = 3) or no
// payload (L = 1) in one write. Return 1, or 0 with status 10.
int WriteByteRecord(PrinterChannel* printer, uint8_t letter, uint8_t value, SendState* state,
                    StatusCode* status);
int WriteWordRecord(PrinterChannel* printer, uint8_t letter, uint16_t value, SendState* state,
                    StatusCode* status);
int WriteBareRecord(PrinterChannel* printer, uint8_t letter, SendState* state, StatusCode* status);
// Returns 1 when the printer takes bytes straight from a file
// (WritePrinterFromFile), 0 when only from memory (WritePrinter).
int PrinterTakesFile(PrinterChannel* printer);
// Sends COUNT bytes from FILE's position in one write, straight from the
// file, and moves the position past them. Returns 1; or 0 with status 3 when
// the file could not be read or held fewer bytes, WRITE_STATUS when the
// printer refused them.
int WritePrinterFromFile(PrinterChannel* printer, SpoolFile* file, uint32_t count,
                         StatusCode write_status, SendState* state, StatusCode* status);
// Starts a page. Returns 1, or 0 when the spooler refuses.
int StartPagePrinter(PrinterChannel* printer);
// Ends the page.
int EndPagePrinter(PrinterChannel* printer);
// Writes out what the printer holds back of the document. Returns 1, or 0
// when the printer refuses it.
int FlushPrinter(PrinterChannel* printer);
// Completes the document. Returns 1 when the print system has it whole.
int EndDocPrinter(PrinterChannel* printer);
// Abandons the document, so that no half job prints.
int AbortDocPrinter(PrinterChannel* printer);
// Closes the printer and empties the caller's handle.
int ClosePrinter(PrinterChannel* printer);
