#include "platform/recording_printer.h"

#include <new>

#include "platform/printer.h"

SpoolerPrinter* OpenRecordingPrinter(RecordingPrinter* recording) {
  SpoolerPrinter* printer = new (std::nothrow) SpoolerPrinter;
  if (printer == nullptr) return nullptr;
  printer->kind = PrinterKind::kRecording;
  printer->recording = recording;
  return printer;
}
