// SPDX-License-Identifier: Apache-2.0
#include "sender/job_writer.h"

#include <cstring>

#include "platform/platform_family.h"
#include "sender/page_sequencer.h"
#include "stream/command_record.h"
#include "stream/job_settings.h"
#include "stream/send_state.h"

namespace {

// The payload bytes that a text setting's stored length announces: the
// stored length minus one, none for a stored length of 0 or 1.
uint32_t TextPayloadLength(uint8_t stored_length) {
  return stored_length > 1 ? stored_length - 1u : 0u;
}

// Sends the head of a text record: L is the stored length, high byte 0.
// A stored length that announces more payload than the buffer holds sends
// nothing: the record could only go out with bytes from beyond the buffer.
// Returns 1, or 0 with status 10.
template <int kCapacity>
int WriteTextHead(PrinterChannel* printer, uint8_t setting, const TextSetting<kCapacity>& text,
                  SendState* state, StatusCode* status) {
  if (TextPayloadLength(text.stored_length) > static_cast<uint32_t>(kCapacity)) {
    *status = kStatusPrinter;
    return 0;
  }
  uint8_t head[kRecordHeadSize];
  PutRecordHead(head, text.stored_length, setting);
  return WriteRecords(printer, head, kRecordHeadSize, state, status);
}

// Sends a text record whose payload goes one byte per write (A, H).
// Returns 1, or 0 with status 10.
template <int kCapacity>
int WriteTextByBytes(PrinterChannel* printer, uint8_t setting, const TextSetting<kCapacity>& text,
                     SendState* state, StatusCode* status) {
  if (!WriteTextHead(printer, setting, text, state, status)) return 0;
  uint32_t length = TextPayloadLength(text.stored_length);
  for (uint32_t i = 0; i < length; i++) {
    if (!WriteRecords(printer, text.payload + i, 1, state, status)) return 0;
  }
  return 1;
}

// Sends a text record whose payload goes in one write, of zero bytes when
// the record has no payload (I, N). Returns 1, or 0 with status 10.
template <int kCapacity>
int WriteTextWhole(PrinterChannel* printer, uint8_t setting, const TextSetting<kCapacity>& text,
                   SendState* state, StatusCode* status) {
  if (!WriteTextHead(printer, setting, text, state, status)) return 0;
  return WriteRecords(printer, text.payload, TextPayloadLength(text.stored_length), state, status);
}

// Sends the spool file whole, byte for byte from its first byte. Returns 1,
// or 0 with status 10 when the file cannot be positioned, sized or read, or
// a write fails; nothing more is sent after a failure.
int PassJobThrough(PrinterChannel* printer, SpoolFile* file, SendState* state, StatusCode* status) {
  if (SeekSpoolFile(file, 0, SeekOrigin::kBegin) == kInvalidPosition) {
    *status = kStatusPrinter;
    return 0;
  }
  uint32_t size = SpoolFileSize(file);
  if (size == kInvalidSize) {
    *status = kStatusPrinter;
    return 0;
  }
  return CopyFileRange(file, printer, size, false, state, status);
}

// Writes out what PRINTER holds of the part just sent. Returns 1, or 0 with
// STATUS_IF_REFUSED.
int FlushPart(PrinterChannel* printer, StatusCode status_if_refused, StatusCode* status) {
  if (FlushPrinter(printer)) return 1;
  *status = status_if_refused;
  return 0;
}

}  // namespace

int WriteJobHeader(PrinterChannel* printer, const SendChoices& choices, SendState* state,
                   StatusCode* status) {
  const JobSettings& job = state->settings;
  uint8_t records[20];
  size_t used = 0;

  // The job-start marker, c, t and s in one write; t and s tell the device
  // the order in which the pages come.
  std::memcpy(records, kJobStartMarker, kMarkerSize);
  used = kMarkerSize;
  used += PutByteRecord(records + used, letter::c, job.c);
  used += PutWordRecord(records + used, letter::t, choices.t);
  used += PutWordRecord(records + used, letter::s, choices.s);
  if (!WriteRecords(printer, records, static_cast<uint32_t>(used), state, status)) return 0;

  // The copy record asks for one copy, in the letter that the job used: the
  // copies themselves are made by sending the pages again.
  int copy_sent = job.copy_letter == letter::O
                      ? WriteWordRecord(printer, letter::O, 1, state, status)
                      : WriteByteRecord(printer, letter::o, 1, state, status);
  if (!copy_sent) return 0;

  // d, u, v and F in one write.
  used = PutByteRecord(records, letter::d, job.d);
  used += PutByteRecord(records + used, letter::u, job.u);
  used += PutByteRecord(records + used, letter::v, job.v);
  used += PutByteRecord(records + used, letter::F, job.F);
  if (!WriteRecords(printer, records, static_cast<uint32_t>(used), state, status)) return 0;

  if (job.G_present && !WriteByteRecord(printer, letter::G, job.G, state, status)) return 0;

  // K and L in one write.
  used = PutByteRecord(records, letter::K, job.K);
  used += PutByteRecord(records + used, letter::L, job.L);
  if (!WriteRecords(printer, records, static_cast<uint32_t>(used), state, status)) return 0;

  // The optional records, each only when the job header carried it.
  if (job.w_present && !WriteByteRecord(printer, letter::w, job.w, state, status)) return 0;
  if (job.x_present && !WriteByteRecord(printer, letter::x, job.x, state, status)) return 0;
  if (job.B_present && !WriteByteRecord(printer, letter::B, job.B, state, status)) return 0;
  if (job.A.present && !WriteTextByBytes(printer, letter::A, job.A, state, status)) return 0;
  if (job.H.present && !WriteTextByBytes(printer, letter::H, job.H, state, status)) return 0;
  if (job.I.present && !WriteTextWhole(printer, letter::I, job.I, state, status)) return 0;
  if (job.N.present && !WriteTextWhole(printer, letter::N, job.N, state, status)) return 0;
  if (job.R_present && !WriteByteRecord(printer, letter::R, job.R, state, status)) return 0;
  return 1;
}

bool JobPassesThrough(const SendState* state) { return (state->settings.s >> 8) != 0; }

int WriteJob(PrinterChannel* printer, SpoolFile* file, const SpoolSections* sections,
             const SendChoices& choices, SendState* state, StatusCode* status) {
  // On the older family one spooler page holds the whole job; the device's
  // own pages are p records inside it.
  if (QueryPlatformFamily() == PlatformFamily::kOlder && !StartPagePrinter(printer)) {
    EndDocPrinter(printer);
    *status = kStatusPrinter;
    return 0;
  }

  // A non-zero high byte of s: the spool file goes out unchanged.
  if (JobPassesThrough(state)) {
    for (uint16_t copy = 0; copy < choices.pass_through_copies; copy++) {
      if (!PassJobThrough(printer, file, state, status)) return 0;
    }
    return 1;
  }

  // A printer may hold bytes back and write them together: each part of the
  // job is written out before the next begins, so that a refusal is told
  // with its own part's status (11 for the prefix and the trailer).
  if (!CopySection(file, printer, kSectionPrefix, sections, state, status) ||
      !FlushPart(printer, kStatusDocument, status)) {
    return 0;
  }
  if (!WriteJobHeader(printer, choices, state, status)) return 0;
  if (!WritePages(file, sections, printer, choices, state, status)) return 0;
  if (!WriteRecords(printer, kEndOfJobMarker, kMarkerSize, state, status) ||
      !FlushPart(printer, kStatusPrinter, status)) {
    return 0;
  }
  return CopySection(file, printer, kSectionTrailer, sections, state, status) &&
         FlushPart(printer, kStatusDocument, status);
}
