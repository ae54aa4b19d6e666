// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/stream_printer.h"

#include <errno.h>
#include <fcntl.h>

#include <new>

#include "platform/posix/file_io.h"
#include "platform/posix/output_copier.h"

namespace {

constexpr char kStreamName[] = "standard output";

struct StreamPrinter {
  int fd = -1;
  OutputCopier copier;
};

// A stream printer is opened on its descriptor, never by a name.
void* OpenStreamByName(const char*) { return nullptr; }

// A refused write is reported.
int WriteStreamDocument(void* state, const void* bytes, uint32_t count) {
  if (WriteAll(static_cast<StreamPrinter*>(state)->fd, bytes, count)) return 1;
  SpoolerReportFile(kStreamName, errno);
  return 0;
}

// A refused write is reported, a failed read of FILE with FILE's path.
int WriteStreamDocumentFromFile(void* state, SpoolerFileHandle file, int64_t offset, uint32_t count,
                                int* failure) {
  StreamPrinter* printer = static_cast<StreamPrinter*>(state);
  if (CopyFileToOutput(static_cast<int>(file), offset, printer->fd, count, &printer->copier,
                       failure))
    return 1;
  if (*failure == SPOOLER_WRITE_FAILED) SpoolerReportFile(kStreamName, errno);
  return 0;
}

void CloseStreamPrinter(void* state) { delete static_cast<StreamPrinter*>(state); }

}  // namespace

// Every byte is written at once: nothing is held back. The bytes written are
// the reader's, whether the document ends or is abandoned; the descriptor
// stays open.
const PrinterKind kStreamPrinterKind = {
    .open = OpenStreamByName,
    .write = WriteStreamDocument,
    .write_from_file = WriteStreamDocumentFromFile,
    .close = CloseStreamPrinter,
};

int OpenStreamPrinter(int fd, SpoolerPrinter** printer) {
  *printer = nullptr;
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) return 0;
  StreamPrinter* state = new (std::nothrow) StreamPrinter;
  if (state == nullptr) return 0;
  state->fd = fd;
  // Written bytes go out at once, so file bytes must too: nothing gathers.
  StartOutputCopier(&state->copier, fd, false);
  *printer = NewPrinter(&kStreamPrinterKind, state);
  if (*printer == nullptr) {
    CloseStreamPrinter(state);
    return 0;
  }
  return 1;
}
