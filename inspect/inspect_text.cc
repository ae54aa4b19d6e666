// SPDX-License-Identifier: Apache-2.0
#include "inspect/inspect_text.h"

#include <cstdio>

#include "platform/utf8.h"
#include "stream/command_record.h"

namespace {

// The length of the printable UTF-8 character at BYTES (COUNT bytes left),
// or 0 when the byte there is to be escaped: not UTF-8, a control
// character (C0, DEL or C1), or a backslash or, with QUOTE, a quote.
uint32_t PrintableLength(const uint8_t* bytes, uint32_t count, bool quote) {
  uint8_t lead = bytes[0];
  if (IsControlByte(lead) || lead == '\\' || (quote && lead == '"')) return 0;
  uint32_t value = 0;
  size_t length = Utf8CharacterLength(bytes, count, &value);
  // C1 controls are escaped as well.
  if (length == 0 || (value >= 0x80 && value < 0xA0)) return 0;
  return static_cast<uint32_t>(length);
}

// The L that a record of LETTER has when it carries a number, 0 for none.
uint16_t NumberLength(uint8_t letter) {
  switch (letter) {
    case letter::c:
    case letter::d:
    case letter::u:
    case letter::v:
    case letter::F:
    case letter::K:
    case letter::L:
    case letter::G:
    case letter::w:
    case letter::x:
    case letter::R:
    case letter::B:
    case letter::o:
    case letter::j:
    case letter::k:
    case letter::l:
    case letter::M:
    case letter::m:
      return 2;
    case letter::t:
    case letter::s:
    case letter::O:
    case letter::a:
    case letter::b:
      return 3;
    case letter::g:
      return 5;
    default:
      return 0;
  }
}

bool IsText(uint8_t letter) {
  return letter == letter::A || letter == letter::H || letter == letter::I || letter == letter::N;
}

}  // namespace

std::string PrintableBytes(const uint8_t* bytes, uint32_t count, bool quote) {
  std::string out;
  uint32_t at = 0;
  while (at < count) {
    uint32_t length = PrintableLength(bytes + at, count - at, quote);
    if (length > 0) {
      out.append(reinterpret_cast<const char*>(bytes + at), length);
      at += length;
      continue;
    }
    if (bytes[at] == '\\' || (quote && bytes[at] == '"')) {
      out += '\\';
      out += static_cast<char>(bytes[at]);
    } else {
      char escaped[5];
      snprintf(escaped, sizeof(escaped), "\\x%02x", bytes[at]);
      out += escaped;
    }
    // Only one byte is skipped, so decoding resumes inside a broken sequence: E2 82 41 gives
    // \xe2\x82A, keeping the A.
    at++;
  }
  return out;
}

std::string HexBytes(const uint8_t* bytes, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; i++) {
    // Room for a space, two digits and the terminating null.
    char digits[4];
    snprintf(digits, sizeof(digits), i == 0 ? "%02x" : " %02x", bytes[i]);
    out += digits;
  }
  return out;
}

// Returns 0 when the payload can't be read in full; the view then still describes the record, with
// kData as its payload kind and shown at 0.
int DescribeHead(SpoolFile* file, const SeenHead& seen, RecordView* view) {
  view->offset = seen.offset;
  view->shown = 0;
  view->payload_kind = PayloadKind::kNone;
  // Tested first, so that a marker is not reported as a non-record or a short head.
  bool end_of_job = seen.got >= kMarkerSize && seen.head[0] == kEndOfJobMarker[0] &&
                    seen.head[1] == kEndOfJobMarker[1] && seen.head[2] == kEndOfJobMarker[2];
  if (end_of_job) {
    view->kind = HeadKind::kEndOfJob;
    return 1;
  }
  if (seen.got > 0 && seen.head[0] != kEscape && !seen.page_data) {
    view->kind = HeadKind::kNotRecord;
    return 1;
  }
  if (seen.got < kRecordHeadSize) {
    view->kind = HeadKind::kCutShort;
    return 1;
  }
  RecordHead head = DecodeRecordHead(seen.head);
  view->kind = HeadKind::kRecord;
  view->past_end = seen.past_end;
  view->letter = head.letter;
  view->length = head.length;
  // The length is one more than the payload's; a length of 0 is kept from wrapping round to a huge
  // payload.
  view->payload_length = head.length > 0 ? head.length - 1u : 0u;
  if (view->payload_length == 0) return 1;

  // Page data is shown as its length only, and so is any record whose
  // payload cannot be read.
  view->payload_kind = PayloadKind::kData;
  if (seen.page_data || head.letter == letter::h || head.letter == letter::q) return 1;
  uint32_t want = view->payload_length < kShownPayload ? view->payload_length : kShownPayload;
  uint64_t at = seen.offset + kRecordHeadSize;
  // The reader takes a 32-bit position, so the sum is made in 64 bits and checked before it is
  // narrowed.
  if (at > kMaxFilePosition) return 0;
  uint32_t got = 0;
  if (!ReadSpoolFileAt(file, static_cast<uint32_t>(at), view->bytes, want, &got) || got < want) {
    return 0;
  }
  view->shown = got;
  uint16_t number_length = NumberLength(head.letter);
  // A number letter with any other length falls through and is shown as bytes. Lengths 2, 3 and 5
  // mean payloads of 1, 2 and 4 bytes, so kShownPayload must be at least 4 for the decoding to see
  // them whole.
  if (number_length != 0 && number_length == head.length) {
    view->payload_kind = PayloadKind::kNumber;
    view->number = number_length == 2   ? view->bytes[0]
                   : number_length == 3 ? DecodeWord(view->bytes)
                                        : DecodeLong(view->bytes);
    return 1;
  }
  view->payload_kind = IsText(head.letter) ? PayloadKind::kText : PayloadKind::kBytes;
  return 1;
}
