// SPDX-License-Identifier: Apache-2.0
#include "inspect/inspect_show.h"

#include <cinttypes>
#include <new>
#include <string>

#include "inspect/inspect_text.h"
#include "sender/page_sequencer.h"
#include "shared/error_message.h"
#include "stream/command_record.h"

// The JSON library reports misuse by aborting rather than by throwing; the
// program is built without exceptions. Every text it is given is valid
// UTF-8 already (PrintableBytes, HexBytes, LetterName), and the dump
// replaces anything else rather than failing.
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The pages at each end of the summary's page list.
constexpr uint16_t kEndPages = 3;
// The printable form of a text in a text line is cut to this many bytes.
constexpr size_t kTextColumns = 44;

// A negative INDENT puts the whole document on one line, as Emit needs for its one object per
// line; the summary and the stream document pass 2.
std::string Dump(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Gives the same bytes twice: the hex form loses nothing, the printable form is for reading. COUNT
// must not exceed the bytes that the caller holds, which is why callers pass a shown length rather
// than the declared one.
Json BytesJson(const uint8_t* bytes, uint32_t count) {
  Json json = Json::object();
  json["hex"] = HexBytes(bytes, count);
  json["text"] = PrintableBytes(bytes, count, false);
  return json;
}

// A printable form cut to fit a text line.
std::string Clip(std::string text) {
  // A text of exactly 44 bytes passes unchanged. A longer one comes back as at most 44 bytes plus
  // the three dots, so up to 47.
  if (text.size() <= kTextColumns) return text;
  size_t cut = kTextColumns;
  // Never cut inside a UTF-8 character.
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) cut--;
  // The cut now stands at the start of a character. With a three-byte character at bytes 43 to 45,
  // text[44] is a continuation byte, so the cut steps back to 43 and the whole character is
  // dropped.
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

// The largest 64-bit value has 20 digits, so 24 bytes hold every value with its terminating null.
std::string Number(uint64_t value) {
  char digits[24];
  snprintf(digits, sizeof(digits), "%" PRIu64, value);
  return digits;
}

// The outcome of the send that the inspection stands for.
struct Outcome {
  bool sent = false;
  StatusCode status = kStatusNone;
  std::string message;
  // While this is false, where and where_what have no meaning, and both output forms leave the
  // place out.
  bool where_known = false;
  uint64_t where = 0;
  std::string where_what;  // "record x", "end-of-job marker" or empty
  std::string reason;      // the content's fault, as a send tells it, or empty
  bool cut_short = false;  // the record there runs past the end of the file:
  uint16_t length = 0;     //   its length L
  uint64_t file_size = 0;
};

// Turns the inspection's end state into one result that the text and JSON forms share. A failure
// gets its place from the last head noted in the inspection, and a format failure then adds its
// reason and may replace that place.
Outcome OutcomeOf(const JobInspection& inspection) {
  Outcome outcome;
  // Any step short of kDone counts as a failure, even if every record read up to there was good.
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
    // The marker is tested before the record, because an escape followed by two zeros is told
    // apart by its bytes while a record is told only by its full head size. The size check comes
    // first so that no head byte is used that was not read. If neither test fits, where_what stays
    // empty and only the offset is shown.
    if (where.got >= kMarkerSize && where.head[0] == kEscape && where.head[1] == 0 &&
        where.head[2] == 0) {
      outcome.where_what = "end-of-job marker";
    } else if (where.got == kRecordHeadSize) {
      outcome.where_what = "record " + LetterName(where.head[3]);
    }
  }
  // The format failure is filled in only when this flag is set; other failures are fully told by
  // status, message and place.
  if (!inspection.format_failed) return outcome;
  const FormatFailure& failure = inspection.failure;
  outcome.reason = failure.reason;
  // A record that runs past the end names its own offset and letter, which replace the place taken
  // from the inspection above. The length and file size are set only here, so they count only
  // while cut_short is true.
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

// All four keys are written for every outcome, with null for what does not apply, so a reader of
// the JSON can rely on their presence.
Json OutcomeJson(const Outcome& outcome) {
  Json json = Json::object();
  // A default Json is null: a job that would be sent has no status to give.
  json["status"] = outcome.sent ? Json() : Json(outcome.status);
  json["message"] = PrintableBytes(reinterpret_cast<const uint8_t*>(outcome.message.data()),
                                   static_cast<uint32_t>(outcome.message.size()), false);
  // Stays null when the place is unknown. The letter is taken back out of where_what: "record " is
  // 7 characters, so "record x" gives "x", while the marker or an empty text gives null. The
  // wording set in OutcomeOf and this prefix must therefore change together.
  Json where;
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
  // A send that would succeed is told by its message alone; place and reason belong to failures.
  if (outcome.sent) return outcome.message;
  std::string text =
      "status " + Number(static_cast<uint32_t>(outcome.status)) + ": " + outcome.message;
  // With offset 120 and a record p this adds " (at offset 120, record p)"; without a where_what it
  // adds just " (at offset 120)".
  if (outcome.where_known) {
    text += " (at offset " + Number(outcome.where);
    if (!outcome.where_what.empty()) text += ", " + outcome.where_what;
    text += ")";
  }
  // INDENT is the width of the label that the caller prints first: 10 for "Outcome" and its 3
  // spaces, 16 for "Stopped" and its 9, so that the reason lines up under the message.
  if (!outcome.reason.empty()) text += "\n" + std::string(indent, ' ') + outcome.reason;
  return text;
}

// The job settings, in the order of the rebuilt header.
enum class SettingForm { kByte, kWord, kText };
// The form decides whether the value is shown as text or as a number; kByte and kWord are printed
// alike.
struct SettingRow {
  uint8_t letter;
  SettingForm form;
};
// Both summary forms walk this table, so its order is the order of their output. A letter added
// here must also be known to ViewSetting, through FindByteSetting or a case of its switch;
// otherwise it would be shown with the value 0 and the default 0.
constexpr SettingRow kSettingRows[] = {
    {letter::c, SettingForm::kByte}, {letter::t, SettingForm::kWord},
    {letter::s, SettingForm::kWord}, {letter::o, SettingForm::kByte},
    {letter::O, SettingForm::kWord}, {letter::d, SettingForm::kByte},
    {letter::u, SettingForm::kByte}, {letter::v, SettingForm::kByte},
    {letter::F, SettingForm::kByte}, {letter::G, SettingForm::kByte},
    {letter::K, SettingForm::kByte}, {letter::L, SettingForm::kByte},
    {letter::w, SettingForm::kByte}, {letter::x, SettingForm::kByte},
    {letter::B, SettingForm::kByte}, {letter::A, SettingForm::kText},
    {letter::H, SettingForm::kText}, {letter::I, SettingForm::kText},
    {letter::N, SettingForm::kText}, {letter::R, SettingForm::kByte},
};

// One setting as the summary shows it.
struct SettingView {
  bool has_value = false;  // false: no value (O without an O record last, an absent text)
  uint32_t value = 0;
  const uint8_t* text = nullptr;  // kText
  uint32_t text_length = 0;
  // Independent of sent: a setting may be sent with its start value though the header held no
  // record of it, or be held in the header of a job that is passed through and so not sent from
  // here.
  bool present = false;  // the job header held a record of it
  bool sent = false;     // the rebuilt header sends it
  // False for the texts and for O, whose default is then shown as null or "-".
  bool has_default = true;
  uint32_t default_value = 0;
};

// Fills VIEW with a text setting: its bytes when the job header carried it,
// and whether the rebuilt header (REBUILT) sends it. A text has no start
// value.
template <int kCapacity>
void ViewText(const TextSetting<kCapacity>& text, bool rebuilt, SettingView* view) {
  // Starts from "no value", so an absent text leaves as "-" or null. A text that is present but
  // empty has a value of length 0 and is shown as empty quotes instead.
  view->has_value = false;
  view->has_default = false;
  view->sent = rebuilt && text.present;
  if (!text.present) return;
  // The stored length counts one more than the bytes shown: 6 gives 5 bytes, and both 1 and 0 give
  // none. The test keeps 0 from wrapping round to a huge unsigned number.
  uint32_t length = text.stored_length > 1 ? text.stored_length - 1u : 0u;
  // The stored length may exceed what the payload can hold, so the view is held to the capacity
  // and never reads past it.
  if (length > static_cast<uint32_t>(kCapacity)) length = kCapacity;
  view->has_value = true;
  // The view points at the setting's own bytes and copies nothing, so it must not outlive the
  // inspection.
  view->text = text.payload;
  view->text_length = length;
}

// Fills VIEW with a number setting: its value, its start value and whether
// the rebuilt header sends it.
void ViewNumber(uint32_t value, uint32_t default_value, bool sent, SettingView* view) {
  // Leaves has_value and has_default alone; ViewSetting has set the first to true and the second
  // is true by default.
  view->value = value;
  view->default_value = default_value;
  view->sent = sent;
}

// Gathers what both summary forms show of one setting. Byte settings come from the parser's rule
// table; the word settings, the copy letters and the texts have no rule to go by here and are
// handled one by one in the switch.
SettingView ViewSetting(const JobInspection& inspection, uint8_t setting) {
  const JobSettings& job = inspection.settings;
  const JobSettings start;  // the start values of a parse
  SettingView view;
  // The table is indexed by the letter's own byte value.
  view.present = inspection.in_header[setting];
  view.has_value = true;
  // A pass-through job gets no rebuilt header, so none of its settings is marked as sent, whatever
  // the job header held.
  bool rebuilt = !IsPassThrough(job);
  // The byte settings, as the parser reads them: the optional ones are sent
  // only when the job header carried them.
  if (const ByteSettingRule* rule = FindByteSetting(setting)) {
    // A rule without a present member is for a setting that is not optional, so it counts as
    // carried in every job.
    bool carried = rule->present == nullptr || job.*rule->present;
    ViewNumber(job.*rule->value, start.*rule->value, rebuilt && carried, &view);
    return view;
  }
  switch (setting) {
    case letter::t:
      ViewNumber(job.t, start.t, rebuilt, &view);
      break;
    case letter::s:
      ViewNumber(job.s, start.s, rebuilt, &view);
      break;
    case letter::o:
      // The letters o and O share one copy count, and copy_letter tells which of them the rebuilt
      // header uses. With copy_letter O, the o row says "no" under sent and the O row says "yes";
      // with o it is the other way round.
      ViewNumber(job.o, start.o, rebuilt && job.copy_letter == letter::o, &view);
      break;
    case letter::O:
      // The count is stored even when it came from elsewhere, so it is offered as the value of O
      // only when O is the copy letter.
      view.has_value = job.copy_letter == letter::O;
      view.value = job.copy_count;
      view.has_default = false;
      view.sent = rebuilt && job.copy_letter == letter::O;
      break;
    case letter::A:
      ViewText(job.A, rebuilt, &view);
      break;
    case letter::H:
      ViewText(job.H, rebuilt, &view);
      break;
    case letter::I:
      ViewText(job.I, rebuilt, &view);
      break;
    case letter::N:
      ViewText(job.N, rebuilt, &view);
      break;
  }
  return view;
}

const char* OrderName(const JobSettings& settings) {
  // Tested first because a passed-through job is not reordered, so t and s would give a misleading
  // name.
  if (IsPassThrough(settings)) return "pass-through";
  switch (SelectPageOrder(settings.t, settings.s)) {
    case PageOrder::kForwardUncollated:
      return "forward-uncollated";
    case PageOrder::kForwardCollated:
      return "forward-collated";
    case PageOrder::kReverseUncollated:
      return "reverse-uncollated";
    case PageOrder::kReverseCollated:
      return "reverse-collated";
  }
  // Reached only for a value outside the four cases above; the function then still returns a
  // usable name.
  return "forward-uncollated";
}

// The pages that the summary lists: the sheets that the writer sends once
// the scan is complete, else the pages read so far.
const PageTable& ListedPages(const JobInspection& inspection) {
  // Both tables live in the inspection and the result is a reference into it. Pages and sheets are
  // indexed differently, so an index must be used with the table returned for the same inspection.
  return inspection.reached > InspectStep::kScan ? inspection.sheets : inspection.pages;
}

// HearStream uses this to tell the page settings that come ahead of a group from header records.
// The letter g is not among them, since it is taken up by the open page.
bool IsPageSetting(uint8_t setting) {
  return setting == letter::j || setting == letter::a || setting == letter::b ||
         setting == letter::k || setting == letter::l || setting == letter::M ||
         setting == letter::m;
}

// Uses the same step test as ListedPages. Whenever this is true the listed table holds sheets,
// which is what the page numbers worked out as 2 * index + 1 depend on.
bool Folded(const JobInspection& inspection) {
  return inspection.reached > InspectStep::kScan && inspection.settings.u != 0;
}

// Builds the whole summary with a fixed set of top-level keys; what the inspection did not get far
// enough to learn is null. Comparing with ">" asks that a step was completed, with ">=" that it
// was at least begun.
Json SummaryJson(const char* path, const JobInspection& inspection) {
  const SpoolSections& sections = inspection.sections;
  bool located = inspection.reached > InspectStep::kLocate;
  Json json = Json::object();

  Json file = Json::object();
  file["path"] = PrintableBytes(reinterpret_cast<const uint8_t*>(path),
                                static_cast<uint32_t>(std::char_traits<char>::length(path)), false);
  // An inspection that stopped at opening has no size to show, and null keeps that apart from an
  // empty file's 0.
  file["size"] = inspection.reached > InspectStep::kOpen ? Json(inspection.file_size) : Json();
  json["file"] = file;

  Json prefix, body, trailer;
  // The prefix is described only when it starts at offset 0; otherwise it stays null here, even if
  // bytes stand before the body.
  if (located && sections.prefix_start == 0) {
    prefix = Json::object();
    prefix["offset"] = 0;
    prefix["length"] = sections.prefix_length;
    // The inspection keeps just the first bytes of the file, so the smaller count wins: 32 kept
    // bytes and a prefix of 10 show 10, while a prefix of 500 shows 32.
    uint32_t shown = inspection.first_count < sections.prefix_length ? inspection.first_count
                                                                     : sections.prefix_length;
    prefix["first_bytes"] = BytesJson(inspection.first_bytes, shown);
  }
  if (located) {
    body = Json::object();
    body["offset"] = sections.body_start;
    body["length"] = BodyLength(inspection);
  }
  if (located && sections.trailer_start != kNotSet) {
    trailer = Json::object();
    trailer["offset"] = sections.trailer_start;
    trailer["length"] = sections.trailer_length;
  }
  Json section_json = Json::object();
  section_json["prefix"] = prefix;
  section_json["body"] = body;
  section_json["trailer"] = trailer;
  json["sections"] = section_json;

  bool parsed = inspection.reached > InspectStep::kParse;
  // Settings are shown once parsing has begun, so that a job that fails there still tells what was
  // read. The copies, order and two-up below wait for the complete parse, since a later record
  // could still change them.
  bool read_settings = inspection.reached >= InspectStep::kParse;
  Json settings;
  if (read_settings) {
    settings = Json::object();
    for (const SettingRow& row : kSettingRows) {
      SettingView view = ViewSetting(inspection, row.letter);
      Json one = Json::object();
      if (!view.has_value) {
        one["value"] = Json();
      } else if (row.form == SettingForm::kText) {
        one["value"] = BytesJson(view.text, view.text_length);
      } else {
        one["value"] = view.value;
      }
      one["present"] = view.present;
      one["sent"] = view.sent;
      one["default"] = view.has_default ? Json(view.default_value) : Json();
      settings[LetterName(row.letter)] = one;
    }
  }
  json["settings"] = settings;
  json["copies"] = parsed ? Json(inspection.settings.copy_count) : Json();
  json["copy_letter"] = parsed ? Json(LetterName(inspection.settings.copy_letter)) : Json();
  json["order"] = parsed ? Json(OrderName(inspection.settings)) : Json();
  json["two_up"] = parsed ? Json(inspection.settings.u != 0) : Json();

  Json pages = Json::array();
  const PageTable& listed = ListedPages(inspection);
  bool folded = Folded(inspection);
  uint16_t scanned = inspection.pages.count;
  // The count is checked against kMaxPages as well, so the loop stays inside the table even if the
  // count is larger.
  for (uint16_t index = 0; index < listed.count && index < kMaxPages; index++) {
    const PageRecord& page = listed.pages[index];
    Json settings_of = Json::object();
    settings_of["j"] = page.j;
    settings_of["a"] = page.a;
    settings_of["b"] = page.b;
    settings_of["k"] = page.k;
    settings_of["l"] = page.l;
    settings_of["M"] = page.M;
    settings_of["m"] = page.m;
    settings_of["g"] = page.g;
    Json data = Json::object();
    // Page offsets are relative to the body: a body at 100 and data at 50 give 150 in the file.
    // The sum is widened to 64 bits first, or it could wrap for a large file.
    data["offset"] = static_cast<uint64_t>(sections.body_start) + page.data_start;
    // An end before the start gives 0; the plain unsigned difference would wrap to a huge length.
    data["length"] = page.data_end >= page.data_start ? page.data_end - page.data_start : 0u;
    Json item = Json::object();
    item["settings"] = settings_of;
    item["data"] = data;
    if (folded) {
      // The sheet at index 1 carries pages 3 and 4. If just 3 pages were scanned, 2 * 1 + 1 is not
      // below 3, so the last sheet lists page 3 alone.
      Json pair = Json::array();
      pair.push_back(2 * index + 1);
      if (2 * index + 1 < scanned) pair.push_back(2 * index + 2);
      item["pages"] = pair;
    }
    pages.push_back(item);
  }
  // Null means that the scan was never begun; an empty array means that it began and found no
  // page.
  json["pages"] = inspection.reached >= InspectStep::kScan ? pages : Json();
  json["scanned_pages"] = inspection.reached >= InspectStep::kScan ? Json(scanned) : Json();
  json["bytes_sent"] =
      inspection.reached == InspectStep::kDone ? Json(inspection.bytes_sent) : Json();
  json["outcome"] = OutcomeJson(OutcomeOf(inspection));
  return json;
}

// The text twin of the page loop in SummaryJson, with the same offset, length and pairing rules;
// change both together. INDEX must be below the listed count and kMaxPages, as nothing here checks
// it.
void PrintPageLine(FILE* out, const JobInspection& inspection, uint16_t index) {
  const PageRecord& page = ListedPages(inspection).pages[index];
  uint64_t offset = static_cast<uint64_t>(inspection.sections.body_start) + page.data_start;
  uint32_t length = page.data_end >= page.data_start ? page.data_end - page.data_start : 0u;
  std::string pair;
  // A full sheet is shown as "3+4", a last sheet with one page as "3".
  if (Folded(inspection)) {
    pair = Number(2u * index + 1u);
    if (2u * index + 1u < inspection.pages.count) pair += "+" + Number(2u * index + 2u);
  }
  fprintf(out, "  %5u %3u %5u %5u %3u %3u %3u %3u %10" PRIu32 " %10" PRIu64 " %10" PRIu32 "%s%s\n",
          index + 1u, page.j, page.a, page.b, page.k, page.l, page.M, page.m, page.g, offset,
          length, pair.empty() ? "" : "  ", pair.c_str());
}

// Prints the same facts as SummaryJson under the same step tests, but leaves out a part that was
// not reached instead of showing null.
void PrintSummary(const char* path, const JobInspection& inspection, const ShowOptions& options,
                  FILE* out) {
  const SpoolSections& sections = inspection.sections;
  std::string shown_path =
      PrintableBytes(reinterpret_cast<const uint8_t*>(path),
                     static_cast<uint32_t>(std::char_traits<char>::length(path)), false);
  if (inspection.reached == InspectStep::kOpen) {
    fprintf(out, "File      %s\n", shown_path.c_str());
  } else {
    fprintf(out, "File      %s, %" PRIu64 " bytes\n", shown_path.c_str(), inspection.file_size);
  }

  if (inspection.reached > InspectStep::kLocate) {
    fprintf(out, "\nSection       offset      length\n");
    // Unlike the JSON form, which gives null, bytes before the body that do not start a recognised
    // prefix are still mentioned by the second branch, with their count.
    if (sections.prefix_start == 0) {
      uint32_t shown = inspection.first_count < sections.prefix_length ? inspection.first_count
                                                                       : sections.prefix_length;
      fprintf(out, "  prefix  %10u  %10u  \"%s\"\n", 0u, sections.prefix_length,
              PrintableBytes(inspection.first_bytes, shown, true).c_str());
    } else if (sections.prefix_length > 0) {
      fprintf(out, "  (%u bytes before the body, without the prefix signature)\n",
              sections.prefix_length);
    }
    fprintf(out, "  body    %10u  %10" PRIu64 "\n", sections.body_start, BodyLength(inspection));
    if (sections.trailer_start != kNotSet) {
      fprintf(out, "  trailer %10u  %10u\n", sections.trailer_start, sections.trailer_length);
    }
  }

  if (inspection.reached >= InspectStep::kParse) {
    fprintf(out, "\nSetting  value       in header  sent  default\n");
    for (const SettingRow& row : kSettingRows) {
      SettingView view = ViewSetting(inspection, row.letter);
      std::string value = "-";
      if (view.has_value) {
        value = row.form == SettingForm::kText
                    ? Quoted(Clip(PrintableBytes(view.text, view.text_length, true)))
                    : Number(view.value);
      }
      std::string fallback = view.has_default ? Number(view.default_value) : "-";
      // A value wider than its column gets a line of its own and the other columns follow on the
      // next, so they stay aligned. The largest 32-bit number has 10 digits, so only texts take
      // this path.
      if (value.size() > 10) {
        fprintf(out, "  %-6s %s\n  %-6s %-10s  %-9s  %-4s  %s\n", LetterName(row.letter).c_str(),
                value.c_str(), "", "", view.present ? "yes" : "no", view.sent ? "yes" : "no",
                fallback.c_str());
      } else {
        fprintf(out, "  %-6s %-10s  %-9s  %-4s  %s\n", LetterName(row.letter).c_str(),
                value.c_str(), view.present ? "yes" : "no", view.sent ? "yes" : "no",
                fallback.c_str());
      }
    }
  }

  if (inspection.reached > InspectStep::kParse) {
    const JobSettings& job = inspection.settings;
    fprintf(out, "\nCopies    %u (copy letter %s)\n", job.copy_count,
            LetterName(job.copy_letter).c_str());
    fprintf(out, "Order     %s\n", OrderName(job));
    fprintf(out, "Two-up    %s\n", job.u != 0 ? "yes" : "no");
  }

  if (inspection.reached >= InspectStep::kScan) {
    const PageTable& listed = ListedPages(inspection);
    uint16_t count = listed.count < kMaxPages ? listed.count : kMaxPages;
    if (Folded(inspection)) {
      fprintf(out, "\nSheets    %u, of %u pages two-up\n", count, inspection.pages.count);
    } else {
      fprintf(out, "\nPages     %u%s\n", count,
              inspection.reached == InspectStep::kScan ? " read before the scan stopped" : "");
    }
    if (count > 0) {
      fprintf(out, "      #   j     a     b   k   l   M   m          g     offset     length%s\n",
              Folded(inspection) ? "  pages" : "");
    }
    // Up to 6 pages are listed in full, since the first 3 and the last 3 already cover them.
    bool all = options.all_pages || count <= 2 * kEndPages;
    for (uint16_t index = 0; index < count; index++) {
      if (!all && index == kEndPages) {
        fprintf(out, "  ... %u more (--pages lists them all)\n", count - 2 * kEndPages);
        // Jumps to just before the last three, and the loop's own increment does the last step.
        // With 10 pages, indexes 0 to 2 are printed, index 3 prints "4 more" and becomes 6, and
        // the loop goes on with 7, 8 and 9.
        index = static_cast<uint16_t>(count - kEndPages - 1);
        continue;
      }
      PrintPageLine(out, inspection, index);
    }
  }

  fprintf(out, "\n");
  if (inspection.reached == InspectStep::kDone) {
    fprintf(out, "Sent      %" PRIu64 " bytes\n", inspection.bytes_sent);
  }
  fprintf(out, "Outcome   %s\n", OutcomeText(OutcomeOf(inspection), 10).c_str());
}

// One record: as a JSON object, or as a line of text.
Json RecordJson(const RecordView& view) {
  Json json = Json::object();
  json["offset"] = view.offset;
  // A head that is no record has no usable letter or length, so these kinds return with the offset
  // and one flag.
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
  // The same key as for a head that is cut short itself; here letter and length stand beside it,
  // which tells the two apart.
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
      // The view may hold fewer bytes than the payload has. The flag tells a reader that hex and
      // text are just its beginning.
      bytes["truncated"] = view.shown < view.payload_length;
      json[view.payload_kind == PayloadKind::kText ? "text" : "bytes"] = bytes;
      break;
    }
    case PayloadKind::kData:
      // Page data can be large, so its size is given and not its bytes.
      json["data"] = view.payload_length;
      break;
  }
  return json;
}

constexpr char kPastEnd[] = "cut short: runs past the end of the file";

std::string RecordText(const RecordView& view) {
  // The fixed buffer takes just the columns of known width. The payload has no such bound and is
  // joined to it as a std::string.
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
      if (view.shown < view.payload_length || payload.size() > kTextColumns + 2) payload += "...";
      break;
    case PayloadKind::kBytes:
      // Clip marks a cut made for width with dots right after the hex; the " ..." added below,
      // with its space, says that the payload has bytes that the view does not hold.
      payload = Clip(HexBytes(view.bytes, view.shown));
      if (view.shown < view.payload_length) payload += " ...";
      break;
    case PayloadKind::kData:
      payload = "data, " + Number(view.payload_length) + " bytes";
      break;
  }
  snprintf(line, sizeof(line), "  %10" PRIu64 "  %-6s  %5u", view.offset,
           LetterName(view.letter).c_str(), view.length);
  // The note stands alone in the payload column when there is no payload, else two spaces part it
  // from the payload.
  if (view.past_end) payload += payload.empty() ? kPastEnd : std::string("  ") + kPastEnd;
  return payload.empty() ? std::string(line) : line + ("  " + payload);
}

// Ends with its own newline, so callers print it through %s and go straight on with the first line
// below it.
constexpr char kRecordColumns[] = "      offset  letter  length  payload\n";

// The state of a listing of a rebuilt stream.
struct StreamState {
  // Set by the first header record, so that the "Header" title is printed once.
  bool header_started = false;
  // Also the number printed for the open group. While it is 0, records that are not page settings
  // belong to the header.
  uint32_t groups = 0;
  bool group_open = false;
  bool page_open = false;  // a page since its p record, shown when it ends
  uint64_t page_offset = 0;
  bool page_has_g = false;
  uint32_t page_g = 0;
  bool data_started = false;
  // Has a meaning only while data_started is true; it is the offset of the page's first data
  // record.
  uint64_t data_offset = 0;
  // The sum over the page's data records, each counted as its length plus 3.
  uint64_t data_length = 0;
  bool in_setup = false;       // the records since the last group are page settings
  bool ended = false;          // the end-of-job marker was read
  uint32_t pages = 0;          // pages seen, in a group or not
  Json json;                   // the document, for --json
  Json group;                  // the open group, for --json
  Json setup = Json::array();  // records before the next group, for --json
};

// Made by StartListing, reached through listing->state and deleted by EndListing. The stream part
// is present for both kinds of listing but is filled only for a stream.
struct ListingState {
  bool started = false;
  StreamState stream;
};

// One object on one line, so that a listing of records can be read line by line while the job is
// still being inspected.
void Emit(Listing* listing, const Json& json) {
  fprintf(listing->out, "%s\n", Dump(json, -1).c_str());
}

// Shows the page that HearStream has been collecting. It cannot be shown at its p record, because
// its g value and its data come after. With no page open it does nothing, so it may be called
// wherever a page might have ended.
void FlushPage(Listing* listing, StreamState* stream) {
  if (!stream->page_open) return;
  stream->page_open = false;
  if (listing->options->json) {
    Json page = Json::object();
    page["offset"] = stream->page_offset;
    // Null for a page that had no g record, which a g of 0 must not be mistaken for.
    page["g"] = stream->page_has_g ? Json(stream->page_g) : Json();
    Json data = Json::object();
    data["offset"] = stream->data_started ? Json(stream->data_offset) : Json();
    data["length"] = stream->data_length;
    page["data"] = data;
    Json item = Json::object();
    item["page"] = page;
    // Outside a group there is no items array to join, so the page is only counted; EndListing
    // uses that count to set no_groups.
    if (stream->group.is_object()) stream->group["items"].push_back(item);
    return;
  }
  std::string g = stream->page_has_g ? "  g " + Number(stream->page_g) : "";
  fprintf(listing->out, "  page at %" PRIu64 ": data %" PRIu64 " bytes at %" PRIu64 "%s\n",
          stream->page_offset, stream->data_length, stream->data_offset, g.c_str());
}

// END is the offset of the D record, or null when the group was ended by something else: a new C
// record, the end-of-job marker or the end of the listing. Call FlushPage first, or the group's
// last page would find no group to join.
void CloseGroup(Listing* listing, StreamState* stream, const Json& end) {
  if (!stream->group_open) return;
  stream->group_open = false;
  if (listing->options->json) {
    stream->group["end"] = end;
    stream->json["groups"].push_back(stream->group);
    // Back to null, which is how FlushPage knows that no group is open.
    stream->group = Json();
  }
}

// Takes one head at a time and sorts it by what is open at that moment: data and g join the open
// page, C and D bound the groups, and the rest goes to the header, the group or the setup. The
// order of the tests matters, as each branch that returns leaves fewer cases for the next.
void HearStream(Listing* listing, StreamState* stream, const RecordView& view, bool page_data) {
  bool json = listing->options->json;
  FILE* out = listing->out;
  // The caller's flag marks page data whatever its letter; h and q count as data even without it.
  bool is_data = view.kind == HeadKind::kRecord &&
                 (page_data || view.letter == letter::h || view.letter == letter::q);
  if (is_data && stream->page_open) {
    if (!stream->data_started) {
      stream->data_started = true;
      stream->data_offset = view.offset;
    }
    // Data records of length 100 and 50 count as 103 and 53, so the page shows 156 bytes.
    stream->data_length += view.length + 3u;
    // An f record ends the page, so it is shown now rather than at the next record; f itself is
    // already counted.
    if (view.letter == letter::f) FlushPage(listing, stream);
    return;
  }
  // Nothing but a record can continue a page, so the open one is shown before the marker or the
  // stop is reported.
  if (view.kind != HeadKind::kRecord) {
    FlushPage(listing, stream);
    if (view.kind == HeadKind::kEndOfJob) {
      CloseGroup(listing, stream, Json());
      stream->ended = true;
      if (json)
        stream->json["end_of_job"] = view.offset;
      else
        fprintf(out, "End of job      at %" PRIu64 "\n", view.offset);
      return;
    }
    // The group is left open here; EndListing closes it.
    if (json)
      stream->json["stopped_at"] = RecordJson(view);
    else
      fprintf(out, "%s\n", RecordText(view).c_str());
    return;
  }
  if (view.letter == letter::C) {
    FlushPage(listing, stream);
    // A C record while a group is open ends that group too, with null as its end.
    CloseGroup(listing, stream, Json());
    // Raised before printing, so the first group is number 1.
    stream->groups++;
    stream->group_open = true;
    stream->in_setup = false;
    if (json) {
      stream->group = Json::object();
      stream->group["offset"] = view.offset;
      // The records collected since the last group become this group's setup, and the list is
      // emptied for the next one.
      stream->group["setup"] = stream->setup;
      stream->setup = Json::array();
      stream->group["items"] = Json::array();
    } else {
      fprintf(out, "Group %-9u at %" PRIu64 "\n", stream->groups, view.offset);
    }
    return;
  }
  if (view.letter == letter::D) {
    FlushPage(listing, stream);
    if (!json) fprintf(out, "End of group %u at %" PRIu64 "\n", stream->groups, view.offset);
    CloseGroup(listing, stream, Json(view.offset));
    return;
  }
  if (view.letter == letter::p || is_data) {
    // The page before must be shown first, since the lines below overwrite its figures.
    FlushPage(listing, stream);
    stream->in_setup = false;
    stream->pages++;
    stream->page_open = true;
    stream->page_offset = view.offset;
    stream->page_has_g = false;
    stream->data_started = false;
    stream->data_length = 0;
    if (is_data) {  // page data without a p record before it
      stream->data_started = true;
      stream->data_offset = view.offset;
      stream->data_length = view.length + 3u;
    }
    return;
  }
  // A g record belongs to the page only between its p record and its first data. A later one, or
  // one without a number, falls through, ends the page and is listed as a plain record.
  if (view.letter == letter::g && stream->page_open && !stream->data_started &&
      view.payload_kind == PayloadKind::kNumber) {
    stream->page_has_g = true;
    stream->page_g = view.number;
    return;
  }
  // Every record that gets this far ends the open page.
  FlushPage(listing, stream);
  bool setup = !stream->group_open && IsPageSetting(view.letter);
  // The title comes once for a run of page settings; in_setup stays true until another kind of
  // record breaks the run.
  if (setup && !json && !stream->in_setup) fprintf(out, "Page setup\n");
  stream->in_setup = setup;
  // Page settings before the first group are not header records: they skip this branch and are
  // kept as the setup of the group to come.
  if (stream->groups == 0 && !setup) {
    if (json) {
      stream->json["header"].push_back(RecordJson(view));
    } else {
      if (!stream->header_started) fprintf(out, "Header\n%s", kRecordColumns);
      fprintf(out, "%s\n", RecordText(view).c_str());
    }
    stream->header_started = true;
    return;
  }
  if (json) {
    Json item = Json::object();
    item["record"] = RecordJson(view);
    // Inside a group the record keeps its place among the pages, in file order. Between groups it
    // waits in setup, page setting or not, for the next C record.
    if (stream->group_open) {
      stream->group["items"].push_back(item);
    } else {
      stream->setup.push_back(RecordJson(view));
    }
  } else {
    // Each RecordText line begins with two spaces, which the offset skips and the format writes
    // again. The temporary string lives until fprintf returns, so the pointer into it stays good.
    fprintf(out, "  %s\n", RecordText(view).c_str() + 2);
  }
}

// Starts the listing once the sections are known: the job-start marker,
// and for a stream the prefix before it.
void StartOnce(Listing* listing, ListingState* state) {
  // Hear calls this for every head and EndListing once more, so that a job without any head still
  // gets its opening lines; the first call does the work.
  if (state->started) return;
  state->started = true;
  const JobInspection& inspection = *listing->inspection;
  const SpoolSections& sections = inspection.sections;
  bool json = listing->options->json;
  if (!listing->stream) {
    if (json) {
      Json start = Json::object();
      start["offset"] = sections.body_start;
      start["job_start"] = true;
      Emit(listing, start);
    } else {
      fprintf(listing->out, "%s  %10u  job-start marker\n", kRecordColumns, sections.body_start);
    }
    return;
  }
  StreamState& stream = state->stream;
  // Nothing is printed yet in this form: the document is built up in memory and EndListing writes
  // it as a whole.
  if (json) {
    stream.json = Json::object();
    Json prefix;
    if (sections.prefix_start == 0) {
      prefix = Json::object();
      prefix["offset"] = 0;
      prefix["length"] = sections.prefix_length;
      uint32_t shown = inspection.first_count < sections.prefix_length ? inspection.first_count
                                                                       : sections.prefix_length;
      prefix["first_bytes"] = BytesJson(inspection.first_bytes, shown);
    }
    stream.json["prefix"] = prefix;
    stream.json["job_start"] = sections.body_start;
    // Made as arrays now, so that a stream without header records or groups shows empty lists
    // rather than lacking the keys.
    stream.json["header"] = Json::array();
    stream.json["groups"] = Json::array();
    return;
  }
  if (sections.prefix_start == 0) {
    uint32_t shown = inspection.first_count < sections.prefix_length ? inspection.first_count
                                                                     : sections.prefix_length;
    fprintf(listing->out, "Prefix          at 0, %u bytes: \"%s\"\n", sections.prefix_length,
            PrintableBytes(inspection.first_bytes, shown, true).c_str());
  }
  fprintf(listing->out, "Job start       at %u\n", sections.body_start);
}

// The callback that StartListing puts in the listener, with the Listing as its context. Each head
// is described once, and that view then feeds whichever form was asked for.
void Hear(void* context, SpoolFile* file, const SeenHead& seen) {
  Listing* listing = static_cast<Listing*>(context);
  ListingState* state = static_cast<ListingState*>(listing->state);
  StartOnce(listing, state);
  RecordView view;
  DescribeHead(file, seen, &view);
  if (listing->stream) {
    HearStream(listing, &state->stream, view, seen.page_data);
  } else if (listing->options->json) {
    Emit(listing, RecordJson(view));
  } else {
    fprintf(listing->out, "%s\n", RecordText(view).c_str());
  }
}

}  // namespace

void ShowSummary(const char* path, const JobInspection& inspection, const ShowOptions& options,
                 FILE* out) {
  if (options.json) {
    fprintf(out, "%s\n", Dump(SummaryJson(path, inspection), 2).c_str());
  } else {
    PrintSummary(path, inspection, options, out);
  }
}

// Returns 0 when there is no memory, with the listing and the listener untouched; EndListing may
// be called only after a 1. The listener keeps a pointer to the listing, which must live as long
// as heads are reported.
int StartListing(Listing* listing, HeadListener* listener) {
  ListingState* state = new (std::nothrow) ListingState;
  if (state == nullptr) return 0;
  listing->state = state;
  listener->heard = Hear;
  listener->context = listing;
  return 1;
}

// Ends what StartListing began and must be called once for it. Returns 1 if the stream's
// end-of-job marker was heard, else 0.
int EndListing(Listing* listing) {
  ListingState* state = static_cast<ListingState*>(listing->state);
  const JobInspection& inspection = *listing->inspection;
  bool json = listing->options->json;
  // Without located sections there is no body offset to print, so the opening lines are left out
  // and just the outcome follows.
  if (inspection.reached > InspectStep::kLocate) StartOnce(listing, state);
  Outcome outcome = OutcomeOf(inspection);
  // Copied now because the state is deleted before the return. Only HearStream sets it, so a
  // listing of records gives 0.
  bool ended = state->stream.ended;
  if (listing->stream) {
    StreamState& stream = state->stream;
    // The page goes before its group, so that a stream that stops in the middle still shows both.
    FlushPage(listing, &stream);
    CloseGroup(listing, &stream, Json());
    // True when pages were seen but no C record ever opened a group.
    listing->no_groups = stream.pages > 0 && stream.groups == 0;
    const SpoolSections& sections = inspection.sections;
    if (json) {
      // Still null if the sections were never located, as StartOnce did not run; the document then
      // has no prefix, job_start, header or groups.
      if (!stream.json.is_object()) stream.json = Json::object();
      Json trailer;
      if (sections.trailer_start != kNotSet) {
        trailer = Json::object();
        trailer["offset"] = sections.trailer_start;
        trailer["length"] = sections.trailer_length;
      }
      // Records after the last group found no C record to take them, so they get a key of their
      // own, present only when there are some.
      if (!stream.setup.empty()) stream.json["after_groups"] = stream.setup;
      stream.json["trailer"] = trailer;
      stream.json["complete"] = stream.ended;
      stream.json["outcome"] = OutcomeJson(outcome);
      fprintf(listing->out, "%s\n", Dump(stream.json, 2).c_str());
    } else {
      if (sections.trailer_start != kNotSet) {
        fprintf(listing->out, "Trailer         at %u, %u bytes\n", sections.trailer_start,
                sections.trailer_length);
      }
      // The text form gives the outcome only when the marker was not reached; the JSON form
      // carries it in every case.
      if (!stream.ended) {
        fprintf(listing->out, "Stopped         %s\n", OutcomeText(outcome, 16).c_str());
      }
    }
  } else if (json) {
    Json last = Json::object();
    last["outcome"] = OutcomeJson(outcome);
    Emit(listing, last);
  } else {
    fprintf(listing->out, "\nOutcome   %s\n", OutcomeText(outcome, 10).c_str());
  }
  delete state;
  listing->state = nullptr;
  return ended ? 1 : 0;
}
