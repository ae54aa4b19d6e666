// SPDX-License-Identifier: Apache-2.0
#include "stream/job_settings.h"

#include <cstring>
#include <string>

#include "stream/command_record.h"
#include "stream/record_reader.h"
#include "stream/send_state.h"

namespace {

constexpr ByteSettingRule kByteSettings[] = {
    {letter::c, 1, &JobSettings::c, nullptr},
    {letter::d, 1, &JobSettings::d, nullptr},
    {letter::u, 0, &JobSettings::u, nullptr},
    {letter::v, 0, &JobSettings::v, nullptr},
    {letter::F, 128, &JobSettings::F, nullptr},
    {letter::K, 128, &JobSettings::K, nullptr},
    {letter::L, 128, &JobSettings::L, nullptr},
    {letter::G, 128, &JobSettings::G, &JobSettings::G_present},
    {letter::w, 0, &JobSettings::w, &JobSettings::w_present},
    {letter::x, 128, &JobSettings::x, &JobSettings::x_present},
    {letter::R, 0, &JobSettings::R, &JobSettings::R_present},
    {letter::B, 0, &JobSettings::B, &JobSettings::B_present},
};

constexpr uint16_t kByteLength = 2;  // L of a record with a one-byte value
constexpr uint16_t kWordLength = 3;  // L of a record with a word value

// Reads exactly COUNT bytes. Returns 1, or 0 with status 3 (the read failed)
// or 6 (the file ended first).
int ReadExactly(RecordReader* reader, uint8_t* out, uint32_t count, StatusCode* status) {
  if (count == 0) return 1;
  uint32_t got = 0;
  if (!ReadRecordBytes(reader, out, count, &got)) {
    *status = kStatusFile;
    return 0;
  }
  if (got < count) {
    ReportRecordCutShort(reader);
    *status = kStatusFormat;
    return 0;
  }
  return 1;
}

// Reads the payload of a record of length LENGTH into *value when LENGTH is
// EXPECTED (a byte or a word, low byte first), else passes over it and
// leaves *taken false. Returns 1, or 0 with the status set.
int ReadValue(RecordReader* reader, uint16_t length, uint16_t expected, bool* taken,
              uint16_t* value, StatusCode* status) {
  *taken = false;
  if (length != expected) return SkipPayload(reader, length - 1u, status);
  uint8_t bytes[2] = {};
  if (!ReadExactly(reader, bytes, length - 1u, status)) return 0;
  *value = expected == kWordLength ? DecodeWord(bytes) : bytes[0];
  *taken = true;
  return 1;
}

// Reads a text payload of a record of length LENGTH into SETTING. The buffer
// keeps at most its capacity; the rest is passed over. A payload that fits
// keeps the low byte of L as its stored length; a longer one, whatever the
// low byte of L, stores the capacity plus one, so that the rebuilt record
// announces exactly the bytes kept.
template <int kCapacity>
int ReadText(RecordReader* reader, uint16_t length, TextSetting<kCapacity>* setting,
             StatusCode* status) {
  constexpr uint32_t capacity = kCapacity;
  uint32_t payload = length - 1u;
  uint32_t kept = payload < capacity ? payload : capacity;
  if (!ReadExactly(reader, setting->payload, kept, status)) return 0;
  if (!SkipPayload(reader, payload - kept, status)) return 0;
  uint32_t stored = payload > capacity ? capacity + 1 : length & 0xFFu;
  setting->stored_length = static_cast<uint8_t>(stored);
  setting->present = true;
  return 1;
}

// Acts on one job-header record whose head has been read: the payload is
// read into its setting or passed over. Returns 1, or 0 with the status set.
int ApplyHeaderRecord(RecordReader* reader, RecordHead head, JobSettings* job, StatusCode* status) {
  JobSettings& settings = *job;
  bool taken = false;
  uint16_t value = 0;

  if (const ByteSettingRule* rule = FindByteSetting(head.letter)) {
    if (!ReadValue(reader, head.length, kByteLength, &taken, &value, status)) return 0;
    settings.*rule->value = taken ? static_cast<uint8_t>(value) : rule->otherwise;
    if (rule->present != nullptr) settings.*rule->present = true;
    return 1;
  }

  switch (head.letter) {
    case letter::t:
    case letter::s:
      if (!ReadValue(reader, head.length, kWordLength, &taken, &value, status)) return 0;
      (head.letter == letter::t ? settings.t : settings.s) = taken ? value : 0;
      return 1;
    case letter::o:
      // The copy count and the copy letter follow whichever of o and O came
      // last; an O record leaves o alone.
      if (!ReadValue(reader, head.length, kByteLength, &taken, &value, status)) return 0;
      settings.o = taken ? static_cast<uint8_t>(value) : 1;
      settings.copy_count = settings.o;
      settings.copy_letter = letter::o;
      return 1;
    case letter::O:
      if (!ReadValue(reader, head.length, kWordLength, &taken, &value, status)) return 0;
      settings.copy_count = taken ? value : 1;
      settings.copy_letter = letter::O;
      return 1;
    case letter::A:
      return ReadText(reader, head.length, &settings.A, status);
    case letter::H:
      return ReadText(reader, head.length, &settings.H, status);
    case letter::I:
      return ReadText(reader, head.length, &settings.I, status);
    case letter::N:
      return ReadText(reader, head.length, &settings.N, status);
    default:
      // Page settings, f, p and every letter without a meaning here.
      return SkipPayload(reader, head.length - 1u, status);
  }
}

// Gives SETTINGS their start values, those of a new JobSettings. F, K, L,
// the G value and the text buffers keep what the previous job left in them;
// the texts are absent until the header carries them again.
void StartJobSettings(JobSettings* job) {
  JobSettings& settings = *job;
  JobSettings start;
  start.F = settings.F;
  start.K = settings.K;
  start.L = settings.L;
  start.G = settings.G;
  start.A = settings.A;
  start.H = settings.H;
  start.I = settings.I;
  start.N = settings.N;
  start.A.present = false;
  start.H.present = false;
  start.I.present = false;
  start.N.present = false;
  settings = start;
}

}  // namespace

const ByteSettingRule* FindByteSetting(uint8_t setting) {
  for (const ByteSettingRule& rule : kByteSettings) {
    if (rule.letter == setting) return &rule;
  }
  return nullptr;
}

int ParseJobSettings(SpoolFile* file, const SpoolSections* sections, SendState* state,
                     StatusCode* status) {
  StartJobSettings(&state->settings);
  if (file == nullptr || SeekSection(file, 0, kSectionBody, sections) == kInvalidPosition) {
    *status = kStatusFile;
    return 0;
  }

  RecordReader reader;
  StartRecordReader(&reader, file, sections->body_start, 0);
  reader.state = state;
  reader.visitor = &state->visitor;
  uint8_t marker[kMarkerSize] = {};
  uint32_t got = 0;
  if (!ReadRecordBytes(&reader, marker, kMarkerSize, &got)) {
    *status = kStatusFile;
    return 0;
  }
  if (got < kMarkerSize || memcmp(marker, kJobStartMarker, kMarkerSize) != 0) {
    ReportFormatReason(
        state, file,
        "the job-start marker at offset " + NumberText(sections->body_start) + " is gone");
    *status = kStatusFormat;
    return 0;
  }

  // The job header runs up to the first page-data record.
  for (;;) {
    uint8_t bytes[kRecordHeadSize] = {};
    if (!ReadRecordBytes(&reader, bytes, kRecordHeadSize, &got)) {
      *status = kStatusFile;
      return 0;
    }
    VisitRecordHead(&reader, bytes, got, false);
    if (got > 0 && bytes[0] != kEscape) {
      ReportBadEscape(&reader, bytes[0], got);
      *status = kStatusFormat;
      return 0;
    }
    if (got >= kMarkerSize && bytes[1] == 0 && bytes[2] == 0) {
      // The end-of-job marker: a job without page data.
      ReportFormatReason(state, file,
                         "end-of-job marker at offset " + NumberText(HeadFileOffset(&reader, got)) +
                             " before any page data");
      *status = kStatusFormat;
      return 0;
    }
    if (got < kRecordHeadSize) {
      ReportHeadCutShort(&reader, got, "in the job header, before any page data");
      *status = kStatusFormat;
      return 0;
    }
    RecordHead head = DecodeRecordHead(bytes);
    NoteRecordHead(&reader, head.letter, head.length);
    if (head.letter == letter::h || head.letter == letter::q) break;
    if (!ApplyHeaderRecord(&reader, head, &state->settings, status)) return 0;
  }

  if (SeekSection(file, kFirstRecordOffset, kSectionBody, sections) == kInvalidPosition) {
    *status = kStatusFile;
    return 0;
  }
  return 1;
}
