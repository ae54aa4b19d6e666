#include "sender/printer_channel.h"

int WritePrinter(PrinterChannel printer, const void* bytes, uint32_t count) {
  uint32_t written = 0;
  return SpoolerWrite(printer, bytes, count, &written);
}

int StartPagePrinter(PrinterChannel printer) { return SpoolerStartPage(printer); }

int EndPagePrinter(PrinterChannel printer) { return SpoolerEndPage(printer); }

int EndDocPrinter(PrinterChannel printer) { return SpoolerEndDocument(printer); }

int AbortDocPrinter(PrinterChannel printer) { return SpoolerAbortDocument(printer); }

int ClosePrinter(PrinterChannel printer) { return SpoolerClosePrinter(printer); }
