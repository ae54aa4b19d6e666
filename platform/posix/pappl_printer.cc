// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/pappl_printer.h"

#include <new>

#include "platform/failure_report.h"
#include "platform/posix/device_schemes.h"

namespace {

struct PapplPrinter {
  pappl_job_t* job = nullptr;
  pappl_device_t* device = nullptr;
  bool ended = false;  // the document was ended whole
};

// A PAPPL device printer is opened on its job's device, never by a name.
void* OpenPapplByName(const char*) { return nullptr; }

// Hands the bytes over in pieces, looking for a cancel before each; a
// cancelled job or a refused write is reported and refuses the write.
int WritePapplDocument(void* state, const void* bytes, uint32_t count) {
  PapplPrinter* printer = static_cast<PapplPrinter*>(state);
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    if (papplJobIsCanceled(printer->job)) {
      SpoolerReport("the job was cancelled");
      return 0;
    }
    uint32_t piece = count < kMostDeviceWriteBytes ? count : kMostDeviceWriteBytes;
    if (papplDeviceWrite(printer->device, at, piece) != static_cast<ssize_t>(piece)) {
      SpoolerReport("the device refused the print data");
      return 0;
    }
    at += piece;
    count -= piece;
  }
  return 1;
}

// What the device holds back goes out.
int FlushPappl(void* state) {
  papplDeviceFlush(static_cast<PapplPrinter*>(state)->device);
  return 1;
}

// The document is complete once what the device holds back has gone out.
int EndPapplDocument(void* state) {
  FlushPappl(state);
  static_cast<PapplPrinter*>(state)->ended = true;
  return 1;
}

// The device learns whether its job ended whole: a job cut short leaves no
// bytes before the next one (platform/posix/device_schemes.h).
void ClosePapplPrinter(void* state) {
  PapplPrinter* printer = static_cast<PapplPrinter*>(state);
  if (printer->device != nullptr) EndDeviceJob(printer->device, printer->ended);
  delete printer;
}

}  // namespace

// Bytes from a file come through WritePapplDocument, in pieces. A document
// abandoned on the device cannot be taken back: the server ends the job.
const PrinterKind kPapplPrinterKind = {
    .open = OpenPapplByName,
    .write = WritePapplDocument,
    .flush = FlushPappl,
    .end_document = EndPapplDocument,
    .close = ClosePapplPrinter,
};

int OpenPapplPrinter(pappl_job_t* job, pappl_device_t* device, SpoolerPrinter** printer) {
  *printer = nullptr;
  PapplPrinter* state = new (std::nothrow) PapplPrinter;
  if (state == nullptr) return 0;
  state->job = job;
  state->device = device;
  *printer = NewPrinter(&kPapplPrinterKind, state);
  if (*printer == nullptr) {
    delete state;
    return 0;
  }
  StartDeviceJob(device, job);
  return 1;
}
