#include "platform/printer.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/counting_printer.h"
#include "platform/cups_printer.h"
#include "platform/recording_printer.h"

namespace {

constexpr char kFilePrefix[] = "file:";

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Whether PATH can name a document file: its folder exists, and PATH itself
// is not a folder.
bool CanHoldDocument(const std::string& path) {
  if (path.empty()) return false;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

// Closes the document's output file. Returns 1, or 0 when closing failed
// (the last bytes may not have reached the file).
int CloseOutputFile(SpoolerPrinter* printer) {
  int result = close(printer->output_fd) == 0 ? 1 : 0;
  printer->output_fd = -1;
  return result;
}

}  // namespace

extern "C" {

SPOOLER_API int SpoolerOpenPrinter(const char* name, SpoolerPrinter** printer) {
  if (name == nullptr || printer == nullptr) return 0;
  *printer = nullptr;
  SpoolerPrinter* opened = new (std::nothrow) SpoolerPrinter;
  if (opened == nullptr) return 0;
  if (strncmp(name, kFilePrefix, sizeof(kFilePrefix) - 1) == 0) {
    opened->kind = PrinterKind::kFile;
    opened->file_path = name + sizeof(kFilePrefix) - 1;
    if (!CanHoldDocument(opened->file_path)) {
      delete opened;
      return 0;
    }
  } else {
    opened->kind = PrinterKind::kCups;
    opened->cups = OpenCupsPrinter(name);
    if (opened->cups == nullptr) {
      delete opened;
      return 0;
    }
  }
  *printer = opened;
  return 1;
}

SPOOLER_API int SpoolerStartDocument(SpoolerPrinter* printer, int level,
                                     const SpoolerDocInfo* info) {
  if (printer == nullptr || info == nullptr || level != 1 || printer->document_open) return 0;
  const char* datatype = IsEmpty(info->datatype) ? "RAW" : info->datatype;
  if (printer->kind == PrinterKind::kRecording) {
    RecordingPrinter* recording = printer->recording;
    recording->start_document_calls++;
    if (recording->fail_start_document) return 0;
    recording->document_named = info->document_name != nullptr;
    recording->document_name = info->document_name ? info->document_name : "";
    recording->output_file = info->output_file ? info->output_file : "";
    recording->datatype = datatype;
  }

  // An output file takes the document whatever the kind of printer.
  if (!IsEmpty(info->output_file)) {
    printer->output_fd = CreateOutputFile(info->output_file);
    if (printer->output_fd < 0) return 0;
  } else if (printer->kind == PrinterKind::kFile) {
    printer->output_fd = CreateOutputFile(printer->file_path.c_str());
    if (printer->output_fd < 0) return 0;
  } else if (printer->kind == PrinterKind::kCups) {
    const char* title = info->document_name;
    if (IsEmpty(title)) title = IsEmpty(info->source_name) ? "Untitled" : info->source_name;
    if (!StartCupsDocument(printer->cups, title, datatype)) return 0;
  }
  printer->document_open = true;
  return 1;
}

SPOOLER_API int SpoolerStartPage(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  if (printer->kind == PrinterKind::kRecording) {
    printer->recording->start_page_calls++;
    if (printer->recording->fail_start_page) return 0;
  }
  return printer->document_open ? 1 : 0;
}

SPOOLER_API int SpoolerWrite(SpoolerPrinter* printer, const void* bytes, uint32_t count,
                             uint32_t* written) {
  if (printer == nullptr) return 0;
  if (written != nullptr) *written = 0;
  bool accepted = false;
  if (printer->kind == PrinterKind::kRecording) {
    RecordingPrinter* recording = printer->recording;
    int call = recording->write_calls++;
    if (call == recording->fail_write || !printer->document_open) return 0;
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    if (printer->output_fd < 0) {
      recording->writes.emplace_back(first, first + count);
      accepted = true;
    }
  }
  if (!printer->document_open) return 0;
  if (printer->output_fd >= 0) {
    accepted = WriteWholeBuffer(printer->output_fd, bytes, count) == 1;
  } else if (printer->kind == PrinterKind::kCups) {
    accepted = WriteCupsDocument(printer->cups, bytes, count) == 1;
  } else if (printer->kind == PrinterKind::kCounting) {
    printer->counting->bytes += count;
    accepted = true;
  }
  if (!accepted) return 0;
  if (written != nullptr) *written = count;
  return 1;
}

SPOOLER_API int SpoolerWriteFromFile(SpoolerPrinter* printer, int fd, int64_t offset,
                                     uint32_t count) {
  if (printer == nullptr) return 0;
  // Only a document that goes to a file is copied in the kernel, and only the
  // counting printer counts bytes without taking them; the recording
  // printer keeps every write as it comes.
  if (printer->kind == PrinterKind::kCounting && printer->document_open && printer->output_fd < 0) {
    return fd < 0 ? 1 : CountFileBytes(printer->counting, fd, offset, count);
  }
  if (printer->kind == PrinterKind::kRecording || !printer->document_open ||
      printer->output_fd < 0) {
    return -1;
  }
  if (fd < 0) return 1;
  return CopyFileToOutput(fd, offset, printer->output_fd, count);
}

SPOOLER_API int SpoolerEndPage(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  if (printer->kind == PrinterKind::kRecording) printer->recording->end_page_calls++;
  return 1;
}

SPOOLER_API int SpoolerEndDocument(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  if (printer->kind == PrinterKind::kRecording) printer->recording->end_document_calls++;
  if (!printer->document_open) return 0;
  printer->document_open = false;
  int result = 1;
  if (printer->output_fd >= 0) {
    result = CloseOutputFile(printer);
  } else if (printer->kind == PrinterKind::kCups) {
    result = EndCupsDocument(printer->cups);
  }
  if (printer->kind == PrinterKind::kRecording && printer->recording->fail_end_document) return 0;
  return result;
}

SPOOLER_API int SpoolerAbortDocument(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  if (printer->kind == PrinterKind::kRecording) printer->recording->abort_document_calls++;
  if (!printer->document_open) return 0;
  printer->document_open = false;
  // What already reached an output file stays there: nothing sent is taken back.
  if (printer->output_fd >= 0) {
    CloseOutputFile(printer);
  } else if (printer->kind == PrinterKind::kCups) {
    AbortCupsDocument(printer->cups);
  }
  return 1;
}

SPOOLER_API int SpoolerClosePrinter(SpoolerPrinter* printer) {
  if (printer == nullptr) return 0;
  if (printer->document_open) SpoolerAbortDocument(printer);
  if (printer->kind == PrinterKind::kRecording) printer->recording->close_calls++;
  if (printer->kind == PrinterKind::kCups) CloseCupsPrinter(printer->cups);
  delete printer;
  return 1;
}

}  // extern "C"
