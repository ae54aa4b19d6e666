// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/file_printer.h"

#include <errno.h>
#include <sys/stat.h>

#include <new>
#include <string>

#include "platform/posix/file_io.h"
#include "platform/posix/output_file.h"

namespace {

// Whether PATH can name a document file: 0 when its folder exists and PATH
// itself is not a folder, else the error number that says why not.
int DocumentPathError(const std::string& path) {
  if (path.empty()) return ENOENT;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
  return 0;
}

void* OpenFilePrinter(const char* name) {
  int error = DocumentPathError(name);
  if (error != 0) {
    if (name[0] != '\0') SpoolerReportFile(name, error);
    return nullptr;
  }
  FilePrinter* printer = new (std::nothrow) FilePrinter;
  if (printer == nullptr) return nullptr;
  printer->path = name;
  return printer;
}

// Creates the printer's file for the document, unless an output file takes
// it. Returns 1, or 0 when the file cannot be created, which is reported.
int StartFileDocument(void* state, const SpoolerDocInfo* info, const char*) {
  if (!IsEmptyText(info->output_file)) return 1;
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  printer->fd = CreateOutputFile(printer->path.c_str(), &printer->temp_path, &printer->target);
  if (printer->fd >= 0) {
    StartOutputCopier(&printer->copier, printer->fd, true);
    return 1;
  }
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// A refused write is reported with the file's path.
int WriteFileDocument(void* state, const void* bytes, uint32_t count) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (WriteToOutput(printer->fd, &printer->copier, bytes, count)) return 1;
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// A refused write is reported with the file's path.
int FlushFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (WriteGathered(printer->fd, &printer->copier)) return 1;
  SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// A refused write is reported with the file's path, a failed read of FILE
// with FILE's.
int WriteFileDocumentFromFile(void* state, SpoolerFileHandle file, int64_t offset, uint32_t count,
                              int* failure) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  if (CopyFileToOutput(static_cast<int>(file), offset, printer->fd, count, &printer->copier,
                       failure))
    return 1;
  if (*failure == SPOOLER_WRITE_FAILED) SpoolerReportFile(printer->path.c_str(), errno);
  return 0;
}

// Completes the document's file. Returns 1, or 0 when the file could not be
// completed (the last bytes may not have reached it, or the temporary file
// could not replace it), which is reported.
int EndFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  int result = 0;
  if (!WriteGathered(printer->fd, &printer->copier)) {
    SpoolerReportFile(printer->path.c_str(), errno);
    DiscardOutputFile(printer->fd, printer->temp_path);
  } else {
    result = CommitOutputFile(printer->fd, printer->temp_path, printer->target);
    if (result == 0) SpoolerReportFile(printer->path.c_str(), errno);
  }
  printer->fd = -1;
  printer->temp_path.clear();
  return result;
}

// A temporary file is removed, so that the file stays as it was; what
// already reached a file written directly stays there.
int AbortFileDocument(void* state) {
  FilePrinter* printer = static_cast<FilePrinter*>(state);
  printer->copier.gathered = 0;
  DiscardOutputFile(printer->fd, printer->temp_path);
  printer->fd = -1;
  printer->temp_path.clear();
  return 1;
}

void CloseFilePrinter(void* state) { delete static_cast<FilePrinter*>(state); }

// The output file's state: its path is checked when its document starts,
// where a file that cannot be created is reported.
void* OpenOutputFile(const char* path) {
  FilePrinter* printer = new (std::nothrow) FilePrinter;
  if (printer == nullptr) return nullptr;
  printer->path = path;
  return printer;
}

// The file printer and the output file write their documents alike; they
// differ in how they are opened.
constexpr PrinterKind FileKindOpenedBy(void* (*open)(const char* name)) {
  return {
      .open = open,
      .start_document = StartFileDocument,
      .write = WriteFileDocument,
      .write_from_file = WriteFileDocumentFromFile,
      .flush = FlushFileDocument,
      .end_document = EndFileDocument,
      .abort_document = AbortFileDocument,
      .close = CloseFilePrinter,
  };
}

}  // namespace

const PrinterKind kFilePrinterKind = FileKindOpenedBy(OpenFilePrinter);
const PrinterKind kOutputFileKind = FileKindOpenedBy(OpenOutputFile);
