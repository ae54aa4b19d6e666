// SPDX-License-Identifier: Apache-2.0
// The printer behind a spooler handle (include/spooler.h): a kind, which is a
// table of operations chosen when the printer is opened, and that kind's
// state, which the operations get back. The file and CUPS kinds are opened
// by name (the CUPS kind from its own module, platform/posix/cups_module.h); the stream kind (a
// filter's standard output), the counting printer (platform/) and the tests' recording printer are
// made through NewPrinter.
//
// A document that goes to an output file is written there whatever the kind:
// the printer's own kind is told of the document (start_document, with the
// output file in the description) and of its pages, but gets none of its
// bytes and does not end it; the file kind does, on the handle's `output`.
#pragma once

#include <cstdint>
#include <string>

#include "spooler.h"

// Whether TEXT is null or empty: a field of the document description that
// is not given.
inline bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

// A kind is written with designated initializers and leaves out what it
// does not need: open and write are always given; any other entry left out
// succeeds and does nothing (write_from_file: the kind takes bytes only from
// memory, and a write from a file is refused).
struct PrinterKind {
  // Opens the printer NAME (the printer name without the kind's prefix).
  // Returns the new state, or null when there is no such printer.
  void* (*open)(const char* name) = nullptr;
  // Starts a document of DATATYPE described by INFO; when INFO names an
  // output file the document goes there and the kind starts nothing of its
  // own. Returns 1, or 0 when the printer refuses.
  int (*start_document)(void* state, const SpoolerDocInfo* info, const char* datatype) = nullptr;
  // Starts and ends a page; no bytes are sent. Return 1, or 0 when refused.
  int (*start_page)(void* state) = nullptr;
  int (*end_page)(void* state) = nullptr;
  // Writes all COUNT bytes. Returns 1, or 0 when refused.
  int (*write)(void* state, const void* bytes, uint32_t count) = nullptr;
  // Writes COUNT bytes of the file FILE at OFFSET, straight from the file.
  // Returns 1, or 0 with SPOOLER_READ_FAILED or SPOOLER_WRITE_FAILED in
  // *FAILURE.
  int (*write_from_file)(void* state, SpoolerFileHandle file, int64_t offset, uint32_t count,
                         int* failure) = nullptr;
  // Writes out the bytes of the open document that the kind holds back.
  // Returns 1, or 0 when refused.
  int (*flush)(void* state) = nullptr;
  // Completes the document. Returns 1 when the print system has it whole.
  int (*end_document)(void* state) = nullptr;
  // Abandons the document, so that no half job prints. Returns 1.
  int (*abort_document)(void* state) = nullptr;
  // Releases the state; a document still open has been abandoned.
  void (*close)(void* state) = nullptr;
};

struct SpoolerPrinter {
  const PrinterKind* kind = nullptr;
  void* state = nullptr;
  std::string name;  // as opened, for telling an interrupted send
  bool document_open = false;
  bool to_output = false;   // the open document goes to `output`
  void* output = nullptr;   // the output file's state (OutputFileKind) while it is open
  std::string output_path;  // that file's path, for telling an interrupted send
};

// The kind of the printer named NAME, and in *REST the name that the kind
// opens; null when no kind can open it. Each system has its own kinds: on
// Linux "file:PATH" is a file printer and any other name a CUPS destination.
const PrinterKind* KindOfPrinterName(const char* name, const char** rest);
// The kind that takes a document sent to an output file, whatever the
// printer (Linux: the file kind), opened on the output file's path; null
// where the printer's own kind takes the output file from the document's
// description.
const PrinterKind* OutputFileKind();

// A handle on the printer of KIND whose state is STATE, which the handle then
// owns (KIND's close releases it). Returns null when there is no memory.
SpoolerPrinter* NewPrinter(const PrinterKind* kind, void* state);
