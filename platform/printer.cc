// SPDX-License-Identifier: Apache-2.0
#include "platform/printer.h"

#include <errno.h>
#include <string.h>

#include <new>

#include "platform/interrupts.h"

namespace {

// The kind and the state that take the open document's bytes.
const PrinterKind* DocumentKind(const SpoolerPrinter* printer) {
  return printer->to_output ? OutputFileKind() : printer->kind;
}
// Has to choose by the same flag as DocumentKind: a kind's operations understand only the state
// that its own open returned.
void* DocumentState(SpoolerPrinter* printer) {
  return printer->to_output ? printer->output : printer->state;
}

// The optional entries of a kind, run on STATE: one that the kind left out
// succeeds and does nothing.
int RunOptionalEntry(int (*operation)(void*), void* state) {
  return operation == nullptr ? 1 : operation(state);
}
int StartKindDocument(const PrinterKind* kind, void* state, const SpoolerDocInfo* info,
                      const char* datatype) {
  return kind->start_document == nullptr ? 1 : kind->start_document(state, info, datatype);
}
void CloseKindState(const PrinterKind* kind, void* state) {
  if (kind->close != nullptr) kind->close(state);
}

// Releases the output file's state once its document is over.
void CloseOutput(SpoolerPrinter* printer) {
  // A document without an output file leaves output null, so OutputFileKind, which may itself be
  // null, is not used then. Clearing the flag sends DocumentKind back to the printer's own kind.
  if (printer->output != nullptr) CloseKindState(OutputFileKind(), printer->output);
  printer->output = nullptr;
  printer->to_output = false;
}

}  // namespace

SpoolerPrinter* NewPrinter(const PrinterKind* kind, void* state) {
  SpoolerPrinter* printer = new (std::nothrow) SpoolerPrinter;
  // The state is not released here on failure; it stays with the caller, as SpoolerOpenPrinter
  // shows by closing it.
  if (printer == nullptr) return nullptr;
  printer->kind = kind;
  printer->state = state;
  return printer;
}

extern "C" {

SPOOLER_API int SpoolerOpenPrinter(const char* name, SpoolerPrinter** printer) {
  if (name == nullptr || printer == nullptr) return 0;
  *printer = nullptr;
  const char* rest = nullptr;
  const PrinterKind* kind = KindOfPrinterName(name, &rest);
  if (kind == nullptr) return 0;
  void* state = kind->open(rest);
  if (state == nullptr) return 0;
  SpoolerPrinter* opened = NewPrinter(kind, state);
  if (opened == nullptr) {
    // No handle took over the state, so it has to be closed here or it would leak.
    CloseKindState(kind, state);
    return 0;
  }
  opened->name = name;
  *printer = opened;
  // Reached only once the open has succeeded, so the failure returns above have nothing to
  // release.
  CatchInterrupts();
  return 1;
}

SPOOLER_API int SpoolerStartDocument(SpoolerPrinter* printer, int level,
                                     const SpoolerDocInfo* info) {
  // One document at a time: a second start is refused until the first is ended or aborted.
  if (printer == nullptr || info == nullptr || level != 1 || printer->document_open) return 0;
  const char* datatype = IsEmptyText(info->datatype) ? "RAW" : info->datatype;
  // The printer's own kind is asked first and still sees output_file in the description, so it can
  // refuse the document before any output file is opened.
  if (!StartKindDocument(printer->kind, printer->state, info, datatype)) return 0;

  // An output file takes the document whatever the kind of printer, where
  // the system has a kind of its own for it.
  const PrinterKind* output_kind = OutputFileKind();
  if (output_kind != nullptr && !IsEmptyText(info->output_file)) {
    void* output = output_kind->open(info->output_file);
    if (output == nullptr) return 0;
    // The copy drops output_file because a kind that finds one starts nothing of its own, while
    // here the file kind has to take the document itself.
    SpoolerDocInfo to_file = *info;
    to_file.output_file = nullptr;
    if (!StartKindDocument(output_kind, output, &to_file, datatype)) {
      // The output is not on the handle yet, so CloseOutput would not find it and it is closed
      // directly.
      CloseKindState(output_kind, output);
      return 0;
    }
    printer->output = output;
    printer->output_path = info->output_file;
    printer->to_output = true;
  }
  // Set last, so that the failure returns above leave the handle with no open document.
  printer->document_open = true;
  return 1;
}

SPOOLER_API int SpoolerStartPage(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  // Pages go to the printer's own kind even while the bytes go to an output file. The entry runs
  // before the test for an open document, so the kind hears of the page even when the caller gets
  // 0.
  if (!RunOptionalEntry(printer->kind->start_page, printer->state)) return 0;
  return printer->document_open ? 1 : 0;
}

SPOOLER_API int SpoolerWrite(SpoolerPrinter* printer, const void* bytes, uint32_t count,
                             uint32_t* written) {
  if (printer == nullptr) return 0;
  // Cleared before the other checks, so that each later failure reports 0 bytes. A kind writes all
  // the bytes or refuses, so success reports the full count.
  if (written != nullptr) *written = 0;
  if (!printer->document_open || SpoolerInterrupted()) return 0;
  if (!DocumentKind(printer)->write(DocumentState(printer), bytes, count)) return 0;
  if (written != nullptr) *written = count;
  return 1;
}

SPOOLER_API int SpoolerCanWriteFromFile(SpoolerPrinter* printer) {
  if (printer == nullptr || !printer->document_open) return 0;
  // The answer depends on where the document goes: with an output file it is the file kind's entry
  // that counts, not that of the printer's kind.
  return DocumentKind(printer)->write_from_file != nullptr ? 1 : 0;
}

SPOOLER_API int SpoolerWriteFromFile(SpoolerPrinter* printer, SpoolerFileHandle file,
                                     int64_t offset, uint32_t count, int* failure) {
  if (failure == nullptr) return 0;
  // SpoolerCanWriteFromFile covers a null handle, no open document and a kind without the entry,
  // so the call below has a function to run. The file has not been read at this point, so the
  // failure is told as one of writing.
  if (!SpoolerCanWriteFromFile(printer) || SpoolerInterrupted()) {
    *failure = SPOOLER_WRITE_FAILED;
    return 0;
  }
  return DocumentKind(printer)->write_from_file(DocumentState(printer), file, offset, count,
                                                failure);
}

SPOOLER_API int SpoolerFlush(SpoolerPrinter* printer) {
  if (printer == nullptr || !printer->document_open || SpoolerInterrupted()) return 0;
  return RunOptionalEntry(DocumentKind(printer)->flush, DocumentState(printer));
}

SPOOLER_API int SpoolerEndPage(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  return RunOptionalEntry(printer->kind->end_page, printer->state);
}

SPOOLER_API int SpoolerEndDocument(SpoolerPrinter* printer) {
  if (printer == nullptr || !printer->document_open) return 0;
  // An interrupted document is abandoned, not completed.
  if (SpoolerInterrupted()) {
    // Has to run while document_open is still true, since SpoolerAbortDocument refuses a handle
    // without an open document.
    SpoolerAbortDocument(printer);
    return 0;
  }
  printer->document_open = false;
  // Runs before CloseOutput, which frees the output's state and clears the flag that DocumentKind
  // and DocumentState choose by.
  int result = RunOptionalEntry(DocumentKind(printer)->end_document, DocumentState(printer));
  CloseOutput(printer);
  ReleaseInterrupts();
  return result;
}

SPOOLER_API int SpoolerAbortDocument(SpoolerPrinter* printer) {
  if (printer == nullptr || !printer->document_open) return 0;
  // A signal abandons the document: the call that it broke off, on whatever
  // file, is not the cause; the send to this printer or output file is what
  // was interrupted.
  if (SpoolerInterrupted()) {
    // Built before CloseOutput clears to_output. With the path out.prn the report reads "the send
    // to the output file out.prn was interrupted"; a handle made through NewPrinter alone has an
    // empty name and is called just "the printer".
    std::string what = printer->to_output      ? "the output file " + printer->output_path
                       : printer->name.empty() ? std::string("the printer")
                                               : "the printer " + printer->name;
    SpoolerReport(("the send to " + what + " was interrupted").c_str());
  }
  printer->document_open = false;
  RunOptionalEntry(DocumentKind(printer)->abort_document, DocumentState(printer));
  CloseOutput(printer);
  ReleaseInterrupts();
  return 1;
}

SPOOLER_API int SpoolerClosePrinter(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  // Aborting first lets the kind drop the unfinished document while its state still exists, and
  // closes an output file if there is one.
  if (printer->document_open) SpoolerAbortDocument(printer);
  // Needed for a handle that never had a document. After an ended or aborted one this is a
  // repeated call, so ReleaseInterrupts has to bear more calls than CatchInterrupts had.
  ReleaseInterrupts();
  CloseKindState(printer->kind, printer->state);
  delete printer;
  return 1;
}

}  // extern "C"
