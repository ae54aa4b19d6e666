// SPDX-License-Identifier: Apache-2.0
#include "testing/recording_printer.h"

namespace {

// Implements a printer kind that casts the opaque state back to the test's RecordingPrinter, notes
// each call there and answers 1, or 0 where the test asked for a failure. Counters rise before the
// failure is decided, so refused calls are counted too. OpenRecordingPrinter joins the function
// table to the recording.
RecordingPrinter* Recording(void* state) { return static_cast<RecordingPrinter*>(state); }

// Recording printers are made by OpenRecordingPrinter, never by name.
void* OpenByName(const char*) { return nullptr; }

int StartDocument(void* state, const SpoolerDocInfo* info, const char* datatype) {
  RecordingPrinter* recording = Recording(state);
  recording->start_document_calls++;
  // A refused start leaves the names and datatype from before untouched.
  if (recording->fail_start_document) return 0;
  // Keeps a null name apart from an empty one, since both are stored as "".
  recording->document_named = info->document_name != nullptr;
  recording->document_name = info->document_name ? info->document_name : "";
  recording->output_file = info->output_file ? info->output_file : "";
  recording->datatype = datatype;
  return 1;
}

int StartPage(void* state) {
  Recording(state)->start_page_calls++;
  return Recording(state)->fail_start_page ? 0 : 1;
}

int EndPage(void* state) {
  Recording(state)->end_page_calls++;
  return 1;
}

int Write(void* state, const void* bytes, uint32_t count) {
  RecordingPrinter* recording = Recording(state);
  // Compares the count before this call: fail_write = 1 refuses the second write, whose bytes are
  // not kept, and -1 never matches.
  if (recording->write_calls++ == recording->fail_write) return 0;
  const uint8_t* first = static_cast<const uint8_t*>(bytes);
  recording->writes.emplace_back(first, first + count);
  return 1;
}

int Flush(void* state) {
  Recording(state)->flush_calls++;
  // The counter has already risen, so 1 is taken off to number flushes from 0: the third is 2.
  return Recording(state)->fail_flush == Recording(state)->flush_calls - 1 ? 0 : 1;
}

int EndDocument(void* state) {
  Recording(state)->end_document_calls++;
  return Recording(state)->fail_end_document ? 0 : 1;
}

int AbortDocument(void* state) {
  Recording(state)->abort_document_calls++;
  return 1;
}

// The recording belongs to the test, which reads it after the close.
void Close(void* state) { Recording(state)->close_calls++; }

}  // namespace

// Bytes come only from memory.
const PrinterKind kRecordingPrinterKind = {
    .open = OpenByName,
    .start_document = StartDocument,
    .start_page = StartPage,
    .end_page = EndPage,
    .write = Write,
    .flush = Flush,
    .end_document = EndDocument,
    .abort_document = AbortDocument,
    .close = Close,
};

SpoolerPrinter* OpenRecordingPrinter(RecordingPrinter* recording) {
  return NewPrinter(&kRecordingPrinterKind, recording);
}
