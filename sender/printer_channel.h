// The printer channel: the one place where the system reaches the spooler.
// A `PrinterChannel` is the caller's printer handle; the send entry and the
// operations below it reach it through the caller's reference to it.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "sender/status.h"
#include "spooler.h"

using PrinterChannel = SpoolerPrinter*;

// Sends COUNT bytes in one write. Returns 1 when every byte was accepted.
int WritePrinter(PrinterChannel printer, const void* bytes, uint32_t count);
// Sends COUNT bytes of records in one write to the printer behind PRINTER.
// Returns 1, or 0 with status 10.
int WriteRecords(PrinterChannel* printer, const uint8_t* bytes, uint32_t count, StatusCode* status);

// Results of WritePrinterFromFile besides 1 and 0.
inline constexpr int kShortFile = -2;       // the file held fewer bytes or could not be read
inline constexpr int kOnlyFromMemory = -1;  // nothing done: use WritePrinter

// Sends COUNT bytes from FILE's position in one write, straight from the
// file, and moves the position past them. Returns 1; 0 when the write
// failed; kShortFile; or kOnlyFromMemory when the printer cannot take them
// so.
int WritePrinterFromFile(PrinterChannel printer, SpoolFile* file, uint32_t count);
// Starts a page. Returns 1, or 0 when the spooler refuses.
int StartPagePrinter(PrinterChannel printer);
// Ends the page.
int EndPagePrinter(PrinterChannel printer);
// Completes the document. Returns 1 when the print system has it whole.
int EndDocPrinter(PrinterChannel printer);
// Abandons the document, so that no half job prints.
int AbortDocPrinter(PrinterChannel printer);
// Closes the printer; the handle must not be used again.
int ClosePrinter(PrinterChannel printer);
