// SPDX-License-Identifier: Apache-2.0
// A CUPS destination as a printer, reached as lp reaches it: a queue, an
// instance of one (QUEUE/INSTANCE) with the options saved for it, the
// user's lpoptions defaults, or a temporary destination, on the server that
// libcups is set up to use (CUPS_SERVER, client.conf). One print job per
// document, streamed to the server as it is written. A failure is reported
// on standard error, one line with the server's own text when it answered,
// else the system's error for the connection; a job still open when the
// process exits is cancelled, so that no half job prints. The connection
// is platform/posix/cups_connection.h's, the job's title
// platform/posix/cups_title.h's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/printer.h"

struct CupsPrinter;

// The CUPS destinations as a kind of printer, a document going to CUPS from
// memory only: the entry of the module that holds this printer
// (platform/posix/cups_module.h), the one name it exports.
extern "C" __attribute__((visibility("default"))) const PrinterKind* ZedronCupsPrinterKind();

// Opens DESTINATION (a queue, or QUEUE/INSTANCE) on the configured server.
// Returns null when the destination is unknown or the server cannot be
// reached.
CupsPrinter* OpenCupsPrinter(const char* destination);
// Creates a job titled TITLE for a document of DATATYPE ("RAW", in any case,
// for the raw format, or a format type/subtype that the printer takes) and
// starts its document. Returns 1, or 0 when the datatype is unknown or the
// server refuses.
int StartCupsDocument(CupsPrinter* printer, const char* title, const char* datatype);
// Streams COUNT bytes of the document. Returns 1, or 0 when the server refuses.
int WriteCupsDocument(CupsPrinter* printer, const void* bytes, uint32_t count);
// Finishes the document. Returns 1 when the server has it and the job is queued.
int EndCupsDocument(CupsPrinter* printer);
// Cancels a started job, so that nothing of it prints.
void AbortCupsDocument(CupsPrinter* printer);
// Releases the printer; a job still open is cancelled first.
void CloseCupsPrinter(CupsPrinter* printer);
