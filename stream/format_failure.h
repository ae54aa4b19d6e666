// SPDX-License-Identifier: Apache-2.0
// Why the content of a spool file ends the reading of its job. Each format
// failure that the reading code finds (no job-start marker, a record that
// runs past the end of the file, a bad escape byte, a first page without
// one of its settings, too many pages, ...) is told once, as the line
// "PROGRAM: PATH: REASON" through the failure reporter, before the message
// for its status; a program that shows a job (the inspector) takes the
// failure itself instead, to show it with the rest. Offsets in a reason are
// file offsets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/spool_file.h"

struct RecordReader;

// One format failure. A record that runs past the end of the file is named
// with its head's file offset, its letter, its length L and the file's size.
struct FormatFailure {
  std::string reason;  // the text after "PATH: "
  bool cut_short = false;
  uint32_t record_offset = 0;
  uint8_t letter = 0;
  uint16_t length = 0;
  uint32_t file_size = 0;
};

struct SendState;

// Where a send's format failures go (SendState's failure watch): to NOTE
// when it is set, else to the reporter.
struct FormatFailureWatch {
  void (*note)(void* context, const FormatFailure& failure) = nullptr;
  void* context = nullptr;
};

// Tells FAILURE of FILE, met in the send STATE (null: a send without
// observers).
void ReportFormatFailure(const SendState* state, const SpoolFile* file,
                         const FormatFailure& failure);
// Tells a format failure of FILE with REASON alone.
void ReportFormatReason(const SendState* state, const SpoolFile* file, const std::string& reason);
// VALUE in decimal.
std::string NumberText(uint64_t value);
// A command letter as a one-character name, or \xNN for a byte that is not
// a printable ASCII character.
std::string LetterName(uint8_t letter);
// The file offset of the record head of which READER has just read GOT
// bytes.
uint64_t HeadFileOffset(const RecordReader* reader, uint32_t got);
// The operations below tell the failure in READER's send.
// Tells that a record head of which READER has just read GOT bytes begins
// with BYTE instead of the escape byte.
void ReportBadEscape(const RecordReader* reader, uint8_t byte, uint32_t got);
// Tells that the record READER last took up runs past the end of its file.
void ReportRecordCutShort(const RecordReader* reader);
// Tells why a record head of which READER read only GOT bytes (fewer than
// four) ends the job: the record before it runs past the end of the file,
// the file ends inside this head, or the file ends here without an
// end-of-job marker (WHERE says where the reading was: "in the job header",
// "after page 3", ...).
void ReportHeadCutShort(const RecordReader* reader, uint32_t got, const std::string& where);
