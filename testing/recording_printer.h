// SPDX-License-Identifier: Apache-2.0
// A printer for tests: keeps every write as a chunk of its own, counts the
// page and document calls, and fails the calls that the test names. It is a
// kind of printer of its own (platform/printer.h) and takes bytes only from
// memory. A document that goes to an output file is only noted: the file
// takes its writes, and its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "spooler.h"

struct RecordingPrinter {
  std::vector<std::vector<uint8_t>> writes;
  std::string document_name;
  bool document_named = false;
  std::string output_file;
  std::string datatype;
  int write_calls = 0;
  int start_document_calls = 0;
  int start_page_calls = 0;
  int end_page_calls = 0;
  int flush_calls = 0;
  int end_document_calls = 0;
  int abort_document_calls = 0;
  int close_calls = 0;
  // What the test makes fail: the write numbered from 0, -1 for none.
  int fail_write = -1;
  int fail_flush = -1;  // the flush numbered from 0, -1 for none
  bool fail_start_document = false;
  bool fail_start_page = false;
  bool fail_end_document = false;
};

extern const PrinterKind kRecordingPrinterKind;

// Opens a spooler handle on RECORDING, which the caller keeps alive.
SpoolerPrinter* OpenRecordingPrinter(RecordingPrinter* recording);
