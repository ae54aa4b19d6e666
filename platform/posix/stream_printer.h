// SPDX-License-Identifier: Apache-2.0
// The stream printer: its documents go to a descriptor that its opener
// holds, such as a filter's standard output, one after another, and the
// descriptor is never closed. Bytes from a file are copied inside the kernel
// (into a pipe with sendfile), or through a buffer where the kernel cannot
// copy between the two. A refused write is reported as one to "standard
// output".
#pragma once

#include "platform/printer.h"

extern const PrinterKind kStreamPrinterKind;

// Opens a stream printer on FD into *PRINTER; FD stays the caller's.
// Returns 1, or 0 with null in *PRINTER when FD is not open or there is no
// memory.
int OpenStreamPrinter(int fd, SpoolerPrinter** printer);
