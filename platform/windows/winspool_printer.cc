// SPDX-License-Identifier: Apache-2.0
#include "platform/windows/winspool_printer.h"

#include <windows.h>

#include <new>
#include <string>

namespace {

struct WinspoolPrinter {
  HANDLE handle = nullptr;
  HANDLE* owner = nullptr;  // the caller's handle, emptied when closed here
  std::string name;         // for failure reports
  std::string output_file;  // the open document's, "" when none
};

WinspoolPrinter* Winspool(void* state) { return static_cast<WinspoolPrinter*>(state); }

// Reports the last error of a spooler call on the printer, or on the
// output file when the document goes to one.
void ReportSpoolerFailure(const WinspoolPrinter* printer) {
  DWORD error = GetLastError();
  const std::string& about = printer->output_file.empty() ? printer->name : printer->output_file;
  SpoolerReportFile(about.c_str(), static_cast<int>(error));
}

void* Open(const char* name) {
  WinspoolPrinter* printer = new (std::nothrow) WinspoolPrinter;
  if (printer == nullptr) return nullptr;
  printer->name = name;
  if (!OpenPrinterA(const_cast<char*>(name), &printer->handle, nullptr)) {
    ReportSpoolerFailure(printer);
    delete printer;
    return nullptr;
  }
  return printer;
}

// An empty output file is none: the spooler takes an empty text as a file
// name it cannot write, and fails the end of the document.
int StartDocument(void* state, const SpoolerDocInfo* info, const char* datatype) {
  WinspoolPrinter* printer = Winspool(state);
  printer->output_file = IsEmptyText(info->output_file) ? "" : info->output_file;
  DOC_INFO_1A description = {};
  description.pDocName = const_cast<char*>(info->document_name);
  description.pOutputFile =
      printer->output_file.empty() ? nullptr : const_cast<char*>(printer->output_file.c_str());
  description.pDatatype = const_cast<char*>(datatype);
  if (StartDocPrinterA(printer->handle, 1, reinterpret_cast<BYTE*>(&description)) == 0) {
    ReportSpoolerFailure(printer);
    return 0;
  }
  return 1;
}

int StartPage(void* state) { return StartPagePrinter(Winspool(state)->handle) ? 1 : 0; }

int EndPage(void* state) { return EndPagePrinter(Winspool(state)->handle) ? 1 : 0; }

// A write succeeds only when the call does and every byte was taken.
int Write(void* state, const void* bytes, uint32_t count) {
  DWORD written = 0;
  BOOL ok = WritePrinter(Winspool(state)->handle, const_cast<void*>(bytes), count, &written);
  return ok && written == count ? 1 : 0;
}

// The spooler may refuse the document only now (an output file that cannot
// be written): the refusal is reported.
int EndDocument(void* state) {
  WinspoolPrinter* printer = Winspool(state);
  if (EndDocPrinter(printer->handle)) return 1;
  ReportSpoolerFailure(printer);
  return 0;
}

int AbortDocument(void* state) {
  AbortPrinter(Winspool(state)->handle);
  return 1;
}

void Close(void* state) {
  WinspoolPrinter* printer = Winspool(state);
  ClosePrinter(printer->handle);
  if (printer->owner != nullptr) *printer->owner = nullptr;
  delete printer;
}

}  // namespace

// Bytes come only from memory; a flush asks nothing of the spooler.
const PrinterKind kWinspoolPrinterKind = {
    .open = Open,
    .start_document = StartDocument,
    .start_page = StartPage,
    .end_page = EndPage,
    .write = Write,
    .end_document = EndDocument,
    .abort_document = AbortDocument,
    .close = Close,
};

SpoolerPrinter* WrapPrinterHandle(void** handle) {
  WinspoolPrinter* state = new (std::nothrow) WinspoolPrinter;
  if (state == nullptr) return nullptr;
  state->handle = *handle;
  state->owner = handle;
  SpoolerPrinter* printer = NewPrinter(&kWinspoolPrinterKind, state);
  if (printer == nullptr) {
    delete state;
    return nullptr;
  }
  printer->document_open = true;
  return printer;
}

void ReleasePrinterWrapper(SpoolerPrinter* printer) {
  delete Winspool(printer->state);
  delete printer;
}
