#include "sender/printer_channel.h"

#include "stream/command_record.h"

int WritePrinter(PrinterChannel* printer, const void* bytes, uint32_t count) {
  uint32_t written = 0;
  return SpoolerWrite(*printer, bytes, count, &written);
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

int PrinterTakesFile(PrinterChannel* printer) { return SpoolerCanWriteFromFile(*printer); }

int WritePrinterFromFile(PrinterChannel* printer, SpoolFile* file, uint32_t count,
                         StatusCode write_status, StatusCode* status) {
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
  return 1;
}

int StartPagePrinter(PrinterChannel* printer) { return SpoolerStartPage(*printer); }

int EndPagePrinter(PrinterChannel* printer) { return SpoolerEndPage(*printer); }

int FlushPrinter(PrinterChannel* printer) { return SpoolerFlush(*printer); }

int EndDocPrinter(PrinterChannel* printer) { return SpoolerEndDocument(*printer); }

int AbortDocPrinter(PrinterChannel* printer) { return SpoolerAbortDocument(*printer); }

int ClosePrinter(PrinterChannel* printer) {
  int result = SpoolerClosePrinter(*printer);
  *printer = nullptr;
  return result;
}
