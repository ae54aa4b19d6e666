#include "sender/printer_channel.h"

int WritePrinter(PrinterChannel printer, const void* bytes, uint32_t count) {
  uint32_t written = 0;
  return SpoolerWrite(printer, bytes, count, &written);
}

int WriteRecords(PrinterChannel* printer, const uint8_t* bytes, uint32_t count,
                 StatusCode* status) {
  if (!WritePrinter(*printer, bytes, count)) {
    *status = kStatusPrinter;
    return 0;
  }
  return 1;
}

int WritePrinterFromFile(PrinterChannel printer, SpoolFile* file, uint32_t count) {
  if (SpoolerWriteFromFile(printer, -1, 0, count) != 1) return kOnlyFromMemory;
  int fd = -1;
  int64_t position = 0;
  if (!LendSpoolFile(file, &fd, &position)) return kShortFile;
  int sent = SpoolerWriteFromFile(printer, fd, position, count);
  if (sent == 1) ReturnSpoolFile(file, count);
  return sent;
}

int StartPagePrinter(PrinterChannel printer) { return SpoolerStartPage(printer); }

int EndPagePrinter(PrinterChannel printer) { return SpoolerEndPage(printer); }

int EndDocPrinter(PrinterChannel printer) { return SpoolerEndDocument(printer); }

int AbortDocPrinter(PrinterChannel printer) { return SpoolerAbortDocument(printer); }

int ClosePrinter(PrinterChannel printer) { return SpoolerClosePrinter(printer); }
