// SPDX-License-Identifier: Apache-2.0
// How zedron-inspect shows bytes from a spool file, which may be anything:
// a printable form in which every byte that is not part of a printable
// UTF-8 character is escaped as \xNN (and a backslash as \\), so that the
// form is always valid UTF-8; hex ("41 42"); and a record taken apart into
// its letter, length and payload, read with the send's own record layout.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/inspect_job.h"
#include "platform/spool_file.h"
#include "stream/format_failure.h"

// The printable form of COUNT bytes; QUOTE also escapes '"'.
std::string PrintableBytes(const uint8_t* bytes, uint32_t count, bool quote);
// The bytes in hex, two digits each, separated by spaces.
std::string HexBytes(const uint8_t* bytes, uint32_t count);

// What a record head and its payload say.
enum class HeadKind { kRecord, kEndOfJob, kNotRecord, kCutShort };
enum class PayloadKind { kNone, kNumber, kText, kBytes, kData };

// The payload bytes read for showing, at most this many.
inline constexpr uint32_t kShownPayload = 256;

struct RecordView {
  HeadKind kind = HeadKind::kRecord;
  uint64_t offset = 0;  // file offset of the head
  uint8_t letter = 0;
  uint16_t length = 0;  // L
  PayloadKind payload_kind = PayloadKind::kNone;
  uint32_t number = 0;                // kNumber
  uint8_t bytes[kShownPayload] = {};  // kText, kBytes: the payload's first bytes
  uint32_t shown = 0;                 // how many of them
  uint32_t payload_length = 0;        // L - 1
  bool past_end = false;              // its length runs past the end of the file
};

// Takes apart the head SEEN and reads what is shown of its payload from
// FILE. Returns 1, or 0 when the payload cannot be read (it is then shown
// as its length only).
int DescribeHead(SpoolFile* file, const SeenHead& seen, RecordView* view);
