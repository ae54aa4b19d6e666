// SPDX-License-Identifier: Apache-2.0
#include "sender/printer_channel.h"

#include "sender/send_progress.h"
#include "stream/command_record.h"

namespace {

// Counts COUNT bytes that went out on STATE's progress line, if any.
void CountBytes(SendState* state, uint32_t count) {
  // Either pointer may be null, so a send without a state or without a progress line still works
  // and is simply not counted.
  if (state != nullptr && state->progress != nullptr) CountSentBytes(state->progress, count);
}

}  // namespace

int WritePrinter(PrinterChannel* printer, const void* bytes, uint32_t count, SendState* state) {
  uint32_t written = 0;
  // A refused write returns before the count, so the progress line moves only for writes the
  // spooler reported as done.
  if (!SpoolerWrite(*printer, bytes, count, &written)) return 0;
  CountBytes(state, count);
  return 1;
}

int WriteRecords(PrinterChannel* printer, const uint8_t* bytes, uint32_t count, SendState* state,
                 StatusCode* status) {
  if (!WritePrinter(printer, bytes, count, state)) {
    *status = kStatusPrinter;
    return 0;
  }
  return 1;
}

int WriteByteRecord(PrinterChannel* printer, uint8_t letter, uint8_t value, SendState* state,
                    StatusCode* status) {
  uint8_t record[5];
  size_t used = PutByteRecord(record, letter, value);
  // Only the bytes the Put call reports as used go out, not the whole array.
  return WriteRecords(printer, record, static_cast<uint32_t>(used), state, status);
}

int WriteWordRecord(PrinterChannel* printer, uint8_t letter, uint16_t value, SendState* state,
                    StatusCode* status) {
  uint8_t record[6];
  size_t used = PutWordRecord(record, letter, value);
  return WriteRecords(printer, record, static_cast<uint32_t>(used), state, status);
}

int WriteBareRecord(PrinterChannel* printer, uint8_t letter, SendState* state, StatusCode* status) {
  uint8_t record[kRecordHeadSize];
  // The length counts the letter but not the rest of the head: 1 here, 2 with a byte value, 3 with
  // a word. The head alone is therefore the whole record.
  PutRecordHead(record, 1, letter);
  return WriteRecords(printer, record, kRecordHeadSize, state, status);
}

int PrinterTakesFile(PrinterChannel* printer) { return SpoolerCanWriteFromFile(*printer); }

int WritePrinterFromFile(PrinterChannel* printer, SpoolFile* file, uint32_t count,
                         StatusCode write_status, SendState* state, StatusCode* status) {
  SpoolerFileHandle handle = -1;
  int64_t position = 0;
  if (!LendSpoolFile(file, &handle, &position)) {
    *status = kStatusFile;
    return 0;
  }
  int failure = 0;
  // FAILURE tells the two sides apart. A failed read is a file error for every caller; anything
  // else takes the caller's status, kStatusDocument from CopySection and kStatusPrinter from the
  // block copy.
  if (!SpoolerWriteFromFile(*printer, handle, position, count, &failure)) {
    *status = failure == SPOOLER_READ_FAILED ? kStatusFile : write_status;
    return 0;
  }
  // Reached only after a full write, so the file's position moves past COUNT bytes just when they
  // were sent.
  ReturnSpoolFile(file, count);
  CountBytes(state, count);
  return 1;
}

int StartPagePrinter(PrinterChannel* printer) { return SpoolerStartPage(*printer); }

int EndPagePrinter(PrinterChannel* printer) { return SpoolerEndPage(*printer); }

int FlushPrinter(PrinterChannel* printer) { return SpoolerFlush(*printer); }

int EndDocPrinter(PrinterChannel* printer) { return SpoolerEndDocument(*printer); }

int AbortDocPrinter(PrinterChannel* printer) { return SpoolerAbortDocument(*printer); }

int ClosePrinter(PrinterChannel* printer) {
  // The result is kept first because the handle is emptied whether or not the close succeeded.
  int result = SpoolerClosePrinter(*printer);
  *printer = nullptr;
  return result;
}
