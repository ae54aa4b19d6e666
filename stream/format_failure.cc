// SPDX-License-Identifier: Apache-2.0
#include "stream/format_failure.h"

#include <stdio.h>

#include "spooler.h"
#include "stream/command_record.h"
#include "stream/record_reader.h"
#include "stream/send_state.h"

// Turns what a reader knows about its position into one failure text and hands it to a single
// outlet. The report functions for escapes, heads and records build the reason from the reader's
// offsets, and all of them end here. A watch set in the send state takes the failure whole and
// nothing is printed; otherwise the path and reason go to the reporter as one line. Setting the
// status is left to the caller.
void ReportFormatFailure(const SendState* state, const SpoolFile* file,
                         const FormatFailure& failure) {
  if (state != nullptr && state->failure_watch.note != nullptr) {
    state->failure_watch.note(state->failure_watch.context, failure);
    return;
  }
  std::string line = file != nullptr && file->path != nullptr ? file->path : "";
  line += ": ";
  line += failure.reason;
  SpoolerReport(line.c_str());
}

void ReportFormatReason(const SendState* state, const SpoolFile* file, const std::string& reason) {
  // The record fields keep their defaults, so cut_short stays false.
  FormatFailure failure;
  failure.reason = reason;
  ReportFormatFailure(state, file, failure);
}

std::string NumberText(uint64_t value) {
  // Written without std::to_string, whose helpers the shared libraries
  // would export.
  char digits[24];
  // The largest 64-bit value has 20 digits, which fits with the terminator.
  snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
  return digits;
}

std::string LetterName(uint8_t letter) {
  // Both bounds are exclusive: a space becomes \x20 and DEL \x7f.
  if (letter > 0x20 && letter < 0x7F) return std::string(1, static_cast<char>(letter));
  char escaped[5];
  snprintf(escaped, sizeof(escaped), "\\x%02x", letter);
  return escaped;
}

uint64_t HeadFileOffset(const RecordReader* reader, uint32_t got) {
  // The offset already includes the bytes just read: with body_start 0, offset 7 and 4 bytes got,
  // the head is at 3.
  return static_cast<uint64_t>(reader->body_start) + reader->offset - got;
}

void ReportBadEscape(const RecordReader* reader, uint8_t byte, uint32_t got) {
  char text[96];
  snprintf(text, sizeof(text), "bad escape byte 0x%02X at offset %llu (a record begins with 0x1B)",
           byte, static_cast<unsigned long long>(HeadFileOffset(reader, got)));
  ReportFormatReason(reader->state, reader->file, text);
}

void ReportRecordCutShort(const RecordReader* reader) {
  FormatFailure failure;
  failure.cut_short = true;
  failure.record_offset = reader->body_start + reader->record_offset;
  failure.letter = reader->record_letter;
  failure.length = reader->record_length;
  failure.file_size = SpoolFileSize(reader->file);
  failure.reason = "record '" + LetterName(failure.letter) + "' at offset " +
                   NumberText(failure.record_offset) + ", length " + NumberText(failure.length) +
                   ", runs past the end of the file";
  // Without a known size the reason leaves it out.
  if (failure.file_size != kInvalidSize) {
    failure.reason += " (" + NumberText(failure.file_size) + " bytes)";
  }
  ReportFormatFailure(reader->state, reader->file, failure);
}

void ReportHeadCutShort(const RecordReader* reader, uint32_t got, const std::string& where) {
  uint32_t size = SpoolFileSize(reader->file);
  uint64_t head = HeadFileOffset(reader, got);
  // A record ends at its head + 3 + L: 142 + 3 + 17 = 162, past a file of 150 bytes.
  uint64_t record_end = static_cast<uint64_t>(reader->body_start) + reader->record_offset +
                        kMarkerSize + reader->record_length;
  // Tested before got, since a short head may only be the result of the previous record's overlong
  // length.
  if (reader->has_record && size != kInvalidSize && record_end > size) {
    ReportRecordCutShort(reader);
  } else if (got > 0) {
    ReportFormatReason(reader->state, reader->file,
                       "the file ends inside the record head at offset " + NumberText(head));
  } else {
    ReportFormatReason(reader->state, reader->file,
                       "the file ends at offset " + NumberText(head) + " " + where);
  }
}
