// The file printer: each document truncates the printer's file and is
// written to it. Bytes from another file are copied inside the kernel
// (copy_file_range, else sendfile), or through a buffer where the kernel
// cannot copy between the two files.
#pragma once

#include <cstdint>

#include "platform/printer.h"

// Printer names of this kind begin with this prefix; the rest is the path.
inline constexpr char kFilePrinterPrefix[] = "file:";

extern const PrinterKind kFilePrinterKind;

// Creates or truncates PATH for a document, without waiting for a FIFO to be
// read. Returns the descriptor, in blocking mode, or -1.
int CreateOutputFile(const char* path);
// Copies COUNT bytes of the file IN at OFFSET to OUT. Returns 1, or 0 with
// SPOOLER_READ_FAILED (IN holds fewer bytes, or cannot be read) or
// SPOOLER_WRITE_FAILED in *FAILURE.
int CopyFileToOutput(int in, int64_t offset, int out, uint32_t count, int* failure);
