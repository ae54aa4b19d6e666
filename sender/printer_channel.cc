// SPDX-License-Identifier: Apache-2.0
#include "sender/printer_channel.h"

#include "sender/send_progress.h"
#include "stream/command_record.h"

// While the writer only measures a job (sender/send_progress.h), the
// channel counts what would go out and sends nothing.

int WritePrinter(PrinterChannel* printer, const void* bytes, uint32_t count) {
  uint32_t written = 0;
  if (!g_send_progress.measuring && !SpoolerWrite(*printer, bytes, count, &written)) return 0;
  CountSentBytes(count);
  return 1;
}

int WriteRecords(PrinterChannel* printer, const uint8_t* bytes, uint32_t count,
                 StatusCode* status) {
  if (!WritePrinter(printer, bytes, count)) {
    *status = kStatusPrinter;
    return 0;
  }
  return 1;
}

int WriteByteRecord(PrinterChannel* printer, uint8_t letter, uint8_t value, StatusCode* status) {
  uint8_t record[5];
  size_t used = PutByteRecord(record, letter, value);
  return WriteRecords(printer, record, static_cast<uint32_t>(used), status);
}

int WriteWordRecord(PrinterChannel* printer, uint8_t letter, uint16_t value, StatusCode* status) {
  uint8_t record[6];
  size_t used = PutWordRecord(record, letter, value);
  return WriteRecords(printer, record, static_cast<uint32_t>(used), status);
}

int WriteBareRecord(PrinterChannel* printer, uint8_t letter, StatusCode* status) {
  uint8_t record[kRecordHeadSize];
  PutRecordHead(record, 1, letter);
  return WriteRecords(printer, record, kRecordHeadSize, status);
}

int PrinterTakesFile(PrinterChannel* printer) {
  return g_send_progress.measuring || SpoolerCanWriteFromFile(*printer);
}

int WritePrinterFromFile(PrinterChannel* printer, SpoolFile* file, uint32_t count,
                         StatusCode write_status, StatusCode* status) {
  if (g_send_progress.measuring) {
    if (SeekSpoolFile(file, count, SeekOrigin::kCurrent) == kInvalidPosition) {
      *status = kStatusFile;
      return 0;
    }
    CountSentBytes(count);
    return 1;
  }
  SpoolerFileHandle handle = -1;
  int64_t position = 0;
  if (!LendSpoolFile(file, &handle, &position)) {
    *status = kStatusFile;
    return 0;
  }
  int failure = 0;
  if (!SpoolerWriteFromFile(*printer, handle, position, count, &failure)) {
    *status = failure == SPOOLER_READ_FAILED ? kStatusFile : write_status;
    return 0;
  }
  ReturnSpoolFile(file, count);
  CountSentBytes(count);
  return 1;
}

int StartPagePrinter(PrinterChannel* printer) {
  return g_send_progress.measuring || SpoolerStartPage(*printer);
}

int EndPagePrinter(PrinterChannel* printer) { return SpoolerEndPage(*printer); }

int FlushPrinter(PrinterChannel* printer) {
  return g_send_progress.measuring || SpoolerFlush(*printer);
}

int EndDocPrinter(PrinterChannel* printer) { return SpoolerEndDocument(*printer); }

int AbortDocPrinter(PrinterChannel* printer) { return SpoolerAbortDocument(*printer); }

int ClosePrinter(PrinterChannel* printer) {
  int result = SpoolerClosePrinter(*printer);
  *printer = nullptr;
  return result;
}
