// The printer behind a spooler handle: which kind it is and that kind's
// state. The spooler's calls (include/spooler.h) switch on the kind; a
// document that goes to an output file is written there whatever the kind.
// A stream printer writes its documents to a descriptor that its opener
// holds, such as a filter's standard output, and never closes it.
#pragma once

#include <string>

#include "spooler.h"

struct CupsPrinter;
struct RecordingPrinter;

enum class PrinterKind { kFile, kCups, kRecording, kStream };

struct SpoolerPrinter {
  PrinterKind kind = PrinterKind::kFile;
  std::string file_path;                  // kFile: where its documents go
  CupsPrinter* cups = nullptr;            // kCups
  RecordingPrinter* recording = nullptr;  // kRecording: owned by the test
  int stream_fd = -1;                     // kStream: where its documents go
  bool document_open = false;
  int output_fd = -1;       // the open document's file, when it goes to a file
  std::string output_path;  // that file's path, for failure reports
};

// Opens a stream printer on FD into *PRINTER; FD stays the caller's.
// Returns 1, or 0 when FD is not open or there is no memory.
int OpenStreamPrinter(int fd, SpoolerPrinter** printer);
// Writes all COUNT bytes to FD, continuing partial writes and retrying
// interrupted ones. Returns 1, or 0 with errno set when a write fails.
int WriteWholeBuffer(int fd, const void* bytes, uint32_t count);
// Copies COUNT bytes of the file IN at OFFSET to FD inside the kernel.
// Returns 1; 0 with errno set when writing failed; -2 when IN holds fewer
// bytes or cannot be read (a read error is reported with IN's path); -1,
// having copied nothing, when the kernel cannot copy between these files.
int CopyFileToOutput(int in, int64_t offset, int fd, uint32_t count);

// Fault injection for tests, inside the kernel copy: with `fail_copy` every
// copy fails with EIO, and with `unreadable` so does the read of IN that
// tells a failed read from a refused write.
struct KernelCopyFaults {
  bool fail_copy = false;
  bool unreadable = false;
};
extern KernelCopyFaults g_kernel_copy_faults;
// Creates or truncates PATH for a document, without waiting for a FIFO to be
// read. Returns the descriptor, in blocking mode, or -1.
int CreateOutputFile(const char* path);
