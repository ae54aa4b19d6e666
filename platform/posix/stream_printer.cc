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

int StartStreamDocument(void*, const SpoolerDocInfo*, const char*) { return 1; }

int StreamPage(void*) { return 1; }

// A refused write is reported.
int WriteStreamDocument(void* state, const void* bytes, uint32_t count) {
  if (WriteAll(static_cast<StreamPrinter*>(state)->fd, bytes, count)) return 1;
  SpoolerReportFile(kStreamName, errno);
  return 0;
}

int StreamTakesFile(void*) { return 1; }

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

// Every byte is written at once: nothing is held back.
int FlushStream(void*) { return 1; }

// The bytes written are the reader's; the descriptor stays open.
int EndStreamDocument(void*) { return 1; }

void CloseStreamPrinter(void* state) { delete static_cast<StreamPrinter*>(state); }

}  // namespace

const PrinterKind kStreamPrinterKind = {
    OpenStreamByName,
    StartStreamDocument,
    StreamPage,
    StreamPage,
    WriteStreamDocument,
    StreamTakesFile,
    WriteStreamDocumentFromFile,
    FlushStream,
    EndStreamDocument,
    EndStreamDocument,
    CloseStreamPrinter,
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
