// SPDX-License-Identifier: Apache-2.0
// The summary of a job (ShowSummary): its sections, settings, page order,
// pages and the send's outcome, as aligned text or as one JSON document.
#include <cinttypes>
#include <cstdio>

#include "inspect/inspect_forms.h"
#include "inspect/inspect_show.h"
#include "sender/page_sequencer.h"
#include "stream/command_record.h"

namespace {

// The pages at each end of the summary's page list.
constexpr uint16_t kEndPages = 3;

// The job settings, in the order of the rebuilt header.
enum class SettingForm { kByte, kWord, kText };
// Pairs a setting's letter with the form its value takes. Only kText changes how a row is shown;
// kByte and kWord both go out as the plain number in SettingView::value.
struct SettingRow {
  uint8_t letter;
  SettingForm form;
};
// Both the text table and the JSON object walk this array, so a setting added here also needs a
// case in ViewSetting, unless FindByteSetting already knows its letter.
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
  // Must be tested before value or text is used, since an absent text leaves text null.
  bool has_value = false;  // false: no value (O without an O record last, an absent text)
  uint32_t value = 0;
  const uint8_t* text = nullptr;  // kText
  uint32_t text_length = 0;
  bool present = false;  // the job header held a record of it
  bool sent = false;     // the rebuilt header sends it
  // False for O and for the four texts, whose default then shows as "-" in the table and as an
  // empty Json() in the document.
  bool has_default = true;
  uint32_t default_value = 0;
};

// Fills VIEW with a text setting: its bytes when the job header carried it,
// and whether the rebuilt header (REBUILT) sends it. A text has no start
// value.
template <int kCapacity>
void ViewText(const TextSetting<kCapacity>& text, bool rebuilt, SettingView* view) {
  // ViewSetting has already set has_value to true, so it is cleared here before the early return
  // for an absent text.
  view->has_value = false;
  view->has_default = false;
  view->sent = rebuilt && text.present;
  if (!text.present) return;
  // The stored length is one more than the text's own: 6 gives 5 bytes. The test for more than 1
  // keeps a stored 0 from wrapping round to a huge unsigned length.
  uint32_t length = text.stored_length > 1 ? text.stored_length - 1u : 0u;
  // A record may claim more than the setting can hold. With a capacity of 32, a stored length of
  // 40 gives 39 and is cut to 32.
  if (length > static_cast<uint32_t>(kCapacity)) length = kCapacity;
  view->has_value = true;
  // The view borrows these bytes from the inspection and does not copy them, so it must not
  // outlive the inspection.
  view->text = text.payload;
  view->text_length = length;
}

// Fills VIEW with a number setting: its value, its start value and whether
// the rebuilt header sends it.
void ViewNumber(uint32_t value, uint32_t default_value, bool sent, SettingView* view) {
  // has_value and has_default are left as the caller set them, which for a number means both true.
  view->value = value;
  view->default_value = default_value;
  view->sent = sent;
}

// Builds the view of one letter by comparing the parsed settings with a freshly constructed
// JobSettings. "present" and "sent" are separate answers: a setting missing from the job header
// can still be sent with its start value, and one that was present is not sent when the job passes
// through.
SettingView ViewSetting(const JobInspection& inspection, uint8_t setting) {
  const JobSettings& job = inspection.settings;
  const JobSettings start;  // the start values of a parse
  SettingView view;
  view.present = inspection.in_header[setting];
  view.has_value = true;
  // A pass-through job gets no rebuilt header, so this one flag turns "sent" off for every setting
  // below.
  bool rebuilt = !IsPassThrough(job);
  // The byte settings, as the parser reads them: the optional ones are sent
  // only when the job header carried them.
  if (const ByteSettingRule* rule = FindByteSetting(setting)) {
    // A null present pointer marks a byte setting that has no presence flag and therefore counts
    // as carried. Otherwise the pointer selects the flag in the job that decides it.
    bool carried = rule->present == nullptr || job.*rule->present;
    ViewNumber(job.*rule->value, start.*rule->value, rebuilt && carried, &view);
    return view;
  }
  // Handles the letters that FindByteSetting did not claim. A letter without a case would come
  // back with a value of 0 and a default of 0.
  switch (setting) {
    case letter::t:
      ViewNumber(job.t, start.t, rebuilt, &view);
      break;
    case letter::s:
      ViewNumber(job.s, start.s, rebuilt, &view);
      break;
    case letter::o:
      // Of o and O only the one named by copy_letter is sent, so at most one of the two rows says
      // so.
      ViewNumber(job.o, start.o, rebuilt && job.copy_letter == letter::o, &view);
      break;
    case letter::O:
      // The count shown for O is the shared copy_count, which belongs to O only while copy_letter
      // is O. With copy_letter O and a count of 300 this row shows 300 as sent, and the o row
      // shows its own byte as not sent.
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
  // Tested first because t and s select an order only for a job whose pages are sequenced anew.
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
  // Reached only by an enum value without a case above; the function must still return a string.
  return "forward-uncollated";
}

// The pages that the summary lists: the sheets that the writer sends once
// the scan is complete, else the pages read so far.
const PageTable& ListedPages(const JobInspection& inspection) {
  // The comparison relies on the order of the InspectStep values: "greater than a step" means that
  // the step was completed, while equality means that the inspection stopped in it.
  return inspection.reached > InspectStep::kScan ? inspection.sheets : inspection.pages;
}

// True only once ListedPages returns sheets. Before that the table holds single pages, and pairing
// their numbers would be wrong even when u is set.
bool Folded(const JobInspection& inspection) {
  return inspection.reached > InspectStep::kScan && inspection.settings.u != 0;
}

// Builds the document so that its top-level keys are there however far the inspection came; what
// was not reached is given as an empty Json().
Json SummaryJson(const char* path, const JobInspection& inspection) {
  const SpoolSections& sections = inspection.sections;
  bool located = inspection.reached > InspectStep::kLocate;
  Json json = Json::object();

  Json file = Json::object();
  // The path may hold any bytes, so it is put in printable form to keep the document valid UTF-8.
  // Quotes are left alone here.
  file["path"] = PrintableBytes(reinterpret_cast<const uint8_t*>(path),
                                static_cast<uint32_t>(std::char_traits<char>::length(path)), false);
  file["size"] = inspection.reached > InspectStep::kOpen ? Json(inspection.file_size) : Json();
  json["file"] = file;

  Json prefix = located ? PrefixJson(inspection) : Json();
  Json body, trailer;
  if (located) {
    body = Json::object();
    body["offset"] = sections.body_start;
    body["length"] = BodyLength(inspection);
  }
  // A located job may still have no trailer, which kNotSet marks; its entry then stays empty.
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
  // A parse that stopped part way still has settings to show, so they need only >= kParse. The
  // copies, order and two-up values further down are drawn from the whole header and wait for a
  // completed parse.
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
  // Counts the pages read, not the sheets listed, and so tells whether the last sheet has a second
  // page.
  uint16_t scanned = inspection.pages.count;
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
    // Page positions count from the start of the body. The sum is widened to 64 bits first so that
    // it cannot wrap.
    data["offset"] = static_cast<uint64_t>(sections.body_start) + page.data_start;
    // An end before the start gives 0 instead of a wrapped difference: 100 to 150 is 50, 120 to
    // 100 is 0.
    data["length"] = page.data_end >= page.data_start ? page.data_end - page.data_start : 0u;
    Json item = Json::object();
    item["settings"] = settings_of;
    item["data"] = data;
    if (folded) {
      Json pair = Json::array();
      pair.push_back(2 * index + 1);
      // With 5 pages scanned, sheet index 0 holds pages 1 and 2, while index 2 holds page 5 alone,
      // because 5 < 5 fails.
      if (2 * index + 1 < scanned) pair.push_back(2 * index + 2);
      item["pages"] = pair;
    }
    pages.push_back(item);
  }
  // An empty array means that the scan began and found no page; an empty Json() means that it was
  // never reached.
  json["pages"] = inspection.reached >= InspectStep::kScan ? pages : Json();
  json["scanned_pages"] = inspection.reached >= InspectStep::kScan ? Json(scanned) : Json();
  json["bytes_sent"] =
      inspection.reached == InspectStep::kDone ? Json(inspection.bytes_sent) : Json();
  json["outcome"] = OutcomeJson(OutcomeOf(inspection));
  return json;
}

// Prints one row under the heading that PrintSummary writes, so the column widths in both must
// change together. INDEX is not checked here and must lie below the listed count.
void PrintPageLine(FILE* out, const JobInspection& inspection, uint16_t index) {
  const PageRecord& page = ListedPages(inspection).pages[index];
  uint64_t offset = static_cast<uint64_t>(inspection.sections.body_start) + page.data_start;
  uint32_t length = page.data_end >= page.data_start ? page.data_end - page.data_start : 0u;
  std::string pair;
  if (Folded(inspection)) {
    pair = Number(2u * index + 1u);
    if (2u * index + 1u < inspection.pages.count) {
      // Appended in two steps: GCC 12 at -O3 takes "+" + std::string for an
      // overlapping copy (-Wrestrict).
      pair += '+';
      pair += Number(2u * index + 2u);
    }
  }
  fprintf(out, "  %5u %3u %5u %5u %3u %3u %3u %3u %10" PRIu32 " %10" PRIu64 " %10" PRIu32 "%s%s\n",
          index + 1u, page.j, page.a, page.b, page.k, page.l, page.M, page.m, page.g, offset,
          length, pair.empty() ? "" : "  ", pair.c_str());
}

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
    if (sections.prefix_start == 0) {
      // Only first_count bytes of the file's start are held. For a prefix of 500 bytes with 64
      // held, the length column says 500 and the quoted text covers 64.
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
      // A value wider than its column takes a line of its own, and the remaining columns follow
      // below it under blank fill. A 32-bit number has at most ten digits, so this happens to
      // texts.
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
    // Up to 6 pages are listed in full, since leaving out the middle starts to save something only
    // beyond both ends.
    bool all = options.all_pages || count <= 2 * kEndPages;
    for (uint16_t index = 0; index < count; index++) {
      if (!all && index == kEndPages) {
        fprintf(out, "  ... %u more (--pages lists them all)\n", count - 2 * kEndPages);
        // Sets the index one short because the loop's increment still follows. With 10 pages, rows
        // 0 to 2 are printed, then "4 more"; the index becomes 6 and the loop goes on with 7, 8
        // and 9. The jump goes forward only because count is above 6 here.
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
  // Printed however early the inspection stopped, so the text form always ends with an outcome.
  fprintf(out, "Outcome   %s\n", OutcomeText(OutcomeOf(inspection), 10).c_str());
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
