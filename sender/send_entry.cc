// SPDX-License-Identifier: Apache-2.0
#include "sender/send_entry.h"

#include <string>

#include "platform/message_box.h"
#include "platform/platform_family.h"
#include "platform/text_conversion.h"
#include "sender/block_buffer.h"
#include "sender/job_writer.h"
#include "sender/send_progress.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/sections.h"

namespace {

constexpr char kKeepNotice[] = "This file isn't deleted.";
constexpr char kNtCaption[] = "Delvorak.dll";
constexpr char kOlderCaption[] = "ZEDRON.exe";
// "ファイルハンドル開放に失敗しました" in code page 932.
constexpr char kCloseFailedCaption[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x6E\x83\x93\x83\x68\x83\x8B\x8A\x4A"
    "\x95\xFA\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// Tells the user that the spool file PATH stays where it is.
void ShowKeepNotice(const char* path) {
  std::string text = path;
  text += '\n';
  text += kKeepNotice;
  bool nt = QueryPlatformFamily() == PlatformFamily::kNt;
  ShowMessageBox(text.c_str(), nt ? kNtCaption : kOlderCaption);
}

// Runs the writer on the parsed job in a measuring pass, which sends
// nothing, so that the progress line knows the total. A job whose
// measuring fails is sent all the same and fails there as it would have.
void MeasureJob(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
                const SendChoices& choices) {
  StatusCode ignored = kStatusNone;
  StartMeasuring();
  WriteJob(printer, file, sections, choices, &ignored);
  EndMeasuring();
}

}  // namespace

int ReadJob(SpoolFile* file, SpoolSections* sections, StatusCode* status) {
  sections->size = kSpoolSectionsSize;
  return LocateSections(file, sections, status) && ParseJobSettings(file, sections, status) &&
         ScanPages(file, sections, status);
}

int CloseJob(SpoolFile* file, PrinterChannel* printer, bool job_sent, JobEnd end) {
  // On the older family the job's page, document and printer end here; on
  // the NT family no page was started, and the document and printer end here
  // only when the send is to complete the job. A job that failed is
  // abandoned rather than completed, so that the print system never prints
  // half a job.
  int completed = 1;
  bool older = QueryPlatformFamily() == PlatformFamily::kOlder;
  if (older) EndPagePrinter(printer);
  if (older || end == JobEnd::kComplete) {
    completed = job_sent ? EndDocPrinter(printer) : AbortDocPrinter(printer);
    ClosePrinter(printer);
  }
  if (!CloseSpoolFile(file)) {
    std::string caption = Cp932ToLocale(kCloseFailedCaption);
    ShowMessageBox("", caption.c_str());
  }
  ReleaseBlockBuffer();
  return completed;
}

int WriteAndCloseJob(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
                     const SendChoices& choices, StatusCode* status, JobEnd end) {
  bool sent = WriteJob(printer, file, sections, choices, status) == 1;
  EndSendProgress();
  if (!CloseJob(file, printer, sent, end) && sent) {
    // The print system did not take the job that was written whole.
    *status = kStatusPrinter;
    sent = false;
  }
  return sent ? 1 : 0;
}

int SendAndCloseJob(SpoolFile* file, PrinterChannel* printer, JobEnd end, StatusCode* status) {
  bool progress = StartSendProgress();
  SpoolSections sections;
  if (!ReadJob(file, &sections, status)) {
    CloseJob(file, printer, false, end);
    return 0;
  }
  if (progress) MeasureJob(file, &sections, printer, JobSendChoices());
  return WriteAndCloseJob(file, &sections, printer, JobSendChoices(), status, end);
}

int DeleteSpoolFile(const char* path, StatusCode* status) {
  uint32_t error = 0;
  if (DeleteFileByPath(path, &error)) return 1;
  if (error == kErrorFileNotFound) *status = kStatusArguments;
  if (error == kErrorAccessDenied || error == kErrorReadFault) *status = kStatusFile;
  return 0;
}

int SendSpoolFile(const char* path, PrinterChannel* printer, const SendOptions* options, JobEnd end,
                  bool* printed, StatusCode* status) {
  *printed = false;
  if (status == nullptr) return 0;
  if (path == nullptr || options == nullptr) {
    *status = kStatusOpenFile;
    return 0;
  }
  if (printer == nullptr || *printer == nullptr) {
    *status = kStatusPrinter;
    return 0;
  }
  bool delete_after = options->delete_after == 1;

  EmptyPageTable();
  if (!delete_after) ShowKeepNotice(path);

  uint32_t open_error = 0;
  SpoolFile* file = OpenSpoolFile(path, &open_error);
  if (file == nullptr) {
    if (!delete_after || DeleteSpoolFile(path, status)) *status = kStatusOpenFile;
    return 0;
  }

  bool sent = SendAndCloseJob(file, printer, end, status) == 1;
  *printed = sent;
  // A send that a signal ended keeps the spool file, whatever the choice,
  // and fails as a refused write does.
  if (!sent && SpoolerInterrupted()) {
    *status = kStatusPrinter;
    return 0;
  }
  if (!delete_after) return sent ? 1 : 0;
  int deleted = DeleteSpoolFile(path, status);
  return sent && deleted ? 1 : 0;
}
