// The printer behind a spooler handle: which kind it is and that kind's
// state. The spooler's calls (include/spooler.h) switch on the kind; a
// document that goes to an output file is written there whatever the kind.
#pragma once

#include <string>

#include "spooler.h"

struct CountingPrinter;
struct CupsPrinter;
struct RecordingPrinter;

enum class PrinterKind { kFile, kCups, kRecording, kCounting };

struct SpoolerPrinter {
  PrinterKind kind = PrinterKind::kFile;
  std::string file_path;                  // kFile: where its documents go
  CupsPrinter* cups = nullptr;            // kCups
  RecordingPrinter* recording = nullptr;  // kRecording: owned by the test
  CountingPrinter* counting = nullptr;    // kCounting: owned by the caller
  bool document_open = false;
  int output_fd = -1;  // the open document's file, when it goes to a file
};

// Writes all COUNT bytes to FD, continuing partial writes and retrying
// interrupted ones. Returns 1, or 0 when a write fails.
int WriteWholeBuffer(int fd, const void* bytes, uint32_t count);
// Copies COUNT bytes of the file IN at OFFSET to FD inside the kernel.
// Returns 1; 0 when writing failed; -2 when IN holds fewer bytes; -1,
// having copied nothing, when the kernel cannot copy between these files.
int CopyFileToOutput(int in, int64_t offset, int fd, uint32_t count);
// Creates or truncates PATH for a document, without waiting for a FIFO to be
// read. Returns the descriptor, in blocking mode, or -1.
int CreateOutputFile(const char* path);
