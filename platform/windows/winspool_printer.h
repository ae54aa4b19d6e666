// SPDX-License-Identifier: Apache-2.0
// The printer of the Windows spooler (WINSPOOL.DRV) as a kind of printer:
// OpenPrinterA, StartDocPrinterA at level 1 (document name or none, output
// file or none, datatype), StartPagePrinter, WritePrinter, EndPagePrinter,
// EndDocPrinter, AbortPrinter for an abandoned document, ClosePrinter. It
// holds back no bytes and takes none straight from a file.
#pragma once

#include "platform/printer.h"

extern const PrinterKind kWinspoolPrinterKind;

// A printer of the winspool kind on the caller's spooler handle *HANDLE (a
// HANDLE from OpenPrinterA, on which the caller started a document), so that
// the send reaches it through the table of printer operations. Closing the
// printer closes the handle and empties *HANDLE. Returns null when there is
// no memory.
SpoolerPrinter* WrapPrinterHandle(void** handle);
// Releases a printer made by WrapPrinterHandle and leaves the caller's
// handle and its document as they are.
void ReleasePrinterWrapper(SpoolerPrinter* printer);
