// SPDX-License-Identifier: Apache-2.0
#include "inspect/inspect_forms.h"

#include <cinttypes>
#include <cstdio>

#include "shared/error_message.h"
#include "stream/command_record.h"

namespace {

// The printable form of a text in a text line is cut to this many bytes.
constexpr size_t kTextColumns = 44;

}  // namespace

// Bytes that are not valid UTF-8 come out as the replacement character, because the library's
// default handler would throw on them. Other characters beyond ASCII stay as they are, unescaped.
// A negative INDENT gives the compact form on one line.
std::string Dump(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json BytesJson(const uint8_t* bytes, uint32_t count) {
  Json json = Json::object();
  json["hex"] = HexBytes(bytes, count);
  json["text"] = PrintableBytes(bytes, count, false);
  return json;
}

// Gives a JSON null unless the prefix starts at offset 0. A prefix of length 0 that starts there
// still gives an object, with no bytes shown.
Json PrefixJson(const JobInspection& inspection) {
  const SpoolSections& sections = inspection.sections;
  if (sections.prefix_start != 0) return Json();
  Json prefix = Json::object();
  prefix["offset"] = 0;
  prefix["length"] = sections.prefix_length;
  // The inspection may hold more or fewer bytes than the prefix has, so the smaller count is
  // shown: with 16 bytes held, a prefix of 9 shows 9 and one of 40 shows 16.
  uint32_t shown = inspection.first_count < sections.prefix_length ? inspection.first_count
                                                                   : sections.prefix_length;
  prefix["first_bytes"] = BytesJson(inspection.first_bytes, shown);
  return prefix;
}

// A printable form cut to fit a text line.
std::string Clip(std::string text) {
  if (text.size() <= kTextColumns) return text;
  // The loop steps back while the first byte to be dropped is a continuation byte. If a three-byte
  // character starts at 42, the cut goes from 44 to 42 and the whole character is left out.
  size_t cut = kTextColumns;
  // Never cut inside a UTF-8 character.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) cut--;
  text.resize(cut);
  return text + "...";
}

// TEXT between double quotes.
std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

std::string Number(uint64_t value) {
  // The largest 64-bit value has 20 digits, so it fits with its terminating null.
  char digits[24];
  snprintf(digits, sizeof(digits), "%" PRIu64, value);
  return digits;
}

// Turns an inspection into the form that OutcomeJson and OutcomeText share. The place comes first
// from the last head seen; a format failure then adds its reason and, for a record cut short,
// replaces that place with its own.
Outcome OutcomeOf(const JobInspection& inspection) {
  Outcome outcome;
  outcome.sent = inspection.reached == InspectStep::kDone;
  if (outcome.sent) {
    outcome.message = "would send " + Number(inspection.bytes_sent) + " bytes";
    return outcome;
  }
  outcome.status = inspection.status;
  outcome.message = ErrorMessageText(inspection.status);
  outcome.where_known = inspection.where_known;
  if (outcome.where_known) {
    const SeenHead& where = inspection.where;
    outcome.where = where.offset;
    // The marker is tested before the record cases because it needs fewer bytes and also begins
    // with the escape byte; a full head would otherwise be labelled as a record. A shorter head
    // that is no marker gets no label, only its offset.
    if (where.got >= kMarkerSize && where.head[0] == kEscape && where.head[1] == 0 &&
        where.head[2] == 0) {
      outcome.where_what = "end-of-job marker";
    } else if (where.got == kRecordHeadSize && where.head[0] != kEscape) {
      // A head that does not begin with the escape byte is no record.
      char byte[8];
      snprintf(byte, sizeof(byte), "0x%02X", where.head[0]);
      outcome.where_what = std::string("bad escape byte ") + byte;
    } else if (where.got == kRecordHeadSize) {
      // OutcomeJson takes the letter back out of this text, so the wording "record " must stay the
      // same in both.
      outcome.where_what = "record " + LetterName(where.head[3]);
    }
  }
  if (!inspection.format_failed) return outcome;
  const FormatFailure& failure = inspection.failure;
  outcome.reason = failure.reason;
  if (failure.cut_short) {
    outcome.where_known = true;
    outcome.where = failure.record_offset;
    outcome.where_what = "record " + LetterName(failure.letter);
    outcome.cut_short = true;
    outcome.length = failure.length;
    outcome.file_size = failure.file_size;
  }
  return outcome;
}

// The four keys are present in every outcome; one that does not apply holds null, as the status
// does for a job that would be sent.
Json OutcomeJson(const Outcome& outcome) {
  Json json = Json::object();
  json["status"] = outcome.sent ? Json() : Json(outcome.status);
  json["message"] = PrintableBytes(reinterpret_cast<const uint8_t*>(outcome.message.data()),
                                   static_cast<uint32_t>(outcome.message.size()), false);
  Json where;
  // The letter is what follows the seven characters of "record ": "record F" gives "F", while
  // "end-of-job marker" gives null.
  if (outcome.where_known) {
    where = Json::object();
    where["offset"] = outcome.where;
    where["letter"] =
        outcome.where_what.rfind("record ", 0) == 0 ? Json(outcome.where_what.substr(7)) : Json();
    if (outcome.cut_short) {
      where["length"] = outcome.length;
      where["cut_short"] = true;
      where["file_size"] = outcome.file_size;
    }
  }
  json["where"] = where;
  json["reason"] = outcome.reason.empty() ? Json() : Json(outcome.reason);
  return json;
}

// The outcome as text; a reason goes on a line of its own, indented by
// INDENT spaces under the outcome's text.
std::string OutcomeText(const Outcome& outcome, size_t indent) {
  if (outcome.sent) return outcome.message;
  std::string text = "status ";
  text += Number(static_cast<uint32_t>(outcome.status));
  text += ": ";
  text += outcome.message;
  if (outcome.where_known) {
    // Appended in steps: GCC 12 at -O3 takes a literal + std::string for an
    // overlapping copy (-Wrestrict).
    text += " (at offset ";
    text += Number(outcome.where);
    if (!outcome.where_what.empty()) {
      text += ", ";
      text += outcome.where_what;
    }
    text += ")";
  }
  if (!outcome.reason.empty()) {
    text += '\n';
    text.append(indent, ' ');
    text += outcome.reason;
  }
  return text;
}

// Compact output escapes line breaks inside strings, so each object takes exactly one line and a
// reader can split the listing at line ends.
void Emit(Listing* listing, const Json& json) {
  fprintf(listing->out, "%s\n", Dump(json, -1).c_str());
}

// One record: as a JSON object, or as a line of text.
Json RecordJson(const RecordView& view) {
  Json json = Json::object();
  json["offset"] = view.offset;
  switch (view.kind) {
    case HeadKind::kEndOfJob:
      json["end_of_job"] = true;
      return json;
    case HeadKind::kNotRecord:
      json["not_a_record"] = true;
      return json;
    case HeadKind::kCutShort:
      json["cut_short"] = true;
      return json;
    case HeadKind::kRecord:
      break;
  }
  json["letter"] = LetterName(view.letter);
  json["length"] = view.length;
  // The same key marks a head cut short, but there no letter or length is given; here both are,
  // since the head was read whole.
  if (view.past_end) json["cut_short"] = true;
  switch (view.payload_kind) {
    case PayloadKind::kNone:
      break;
    case PayloadKind::kNumber:
      json["value"] = view.number;
      break;
    case PayloadKind::kText:
    case PayloadKind::kBytes: {
      Json bytes = BytesJson(view.bytes, view.shown);
      bytes["truncated"] = view.shown < view.payload_length;
      json[view.payload_kind == PayloadKind::kText ? "text" : "bytes"] = bytes;
      break;
    }
    case PayloadKind::kData:
      json["data"] = view.payload_length;
      break;
  }
  return json;
}

constexpr char kPastEnd[] = "cut short: runs past the end of the file";

std::string RecordText(const RecordView& view) {
  char line[160];
  switch (view.kind) {
    case HeadKind::kEndOfJob:
      snprintf(line, sizeof(line), "  %10" PRIu64 "  end-of-job marker", view.offset);
      return line;
    case HeadKind::kNotRecord:
      snprintf(line, sizeof(line), "  %10" PRIu64 "  not a record: no escape byte", view.offset);
      return line;
    case HeadKind::kCutShort:
      snprintf(line, sizeof(line), "  %10" PRIu64 "  record head cut short by the end of the file",
               view.offset);
      return line;
    case HeadKind::kRecord:
      break;
  }
  std::string payload;
  switch (view.payload_kind) {
    case PayloadKind::kNone:
      break;
    case PayloadKind::kNumber:
      payload = Number(view.number);
      break;
    case PayloadKind::kText:
      payload = Quoted(Clip(PrintableBytes(view.bytes, view.shown, true)));
      // Clip puts its dots inside the quotes; these go after them. A text of 44 bytes makes 46
      // with its quotes and gets none, while 50 ASCII bytes are clipped to 47, make 49 and get
      // both.
      if (view.shown < view.payload_length || payload.size() > kTextColumns + 2) payload += "...";
      break;
    case PayloadKind::kBytes:
      payload = Clip(HexBytes(view.bytes, view.shown));
      if (view.shown < view.payload_length) payload += " ...";
      break;
    case PayloadKind::kData:
      payload = "data, " + Number(view.payload_length) + " bytes";
      break;
  }
  snprintf(line, sizeof(line), "  %10" PRIu64 "  %-6s  %5u", view.offset,
           LetterName(view.letter).c_str(), view.length);
  // The payload is joined outside the fixed line buffer, so its length is not bound by it. The
  // notice stands alone when there is no payload, and otherwise follows it after two spaces.
  if (view.past_end) payload += payload.empty() ? kPastEnd : std::string("  ") + kPastEnd;
  return payload.empty() ? std::string(line) : line + ("  " + payload);
}
