// SPDX-License-Identifier: Apache-2.0
#include "stream/page_table.h"

#include <string>
#include <type_traits>

#include "stream/command_record.h"
#include "stream/job_settings.h"
#include "stream/record_reader.h"
#include "stream/send_state.h"

namespace {

// The seven page settings, each with a given mark for the page being read.
enum PageSetting { kSettingJ, kSettingA, kSettingB, kSettingK, kSettingL, kSettingBigM, kSettingM };
constexpr int kPageSettingCount = 7;
constexpr int kNoMark = -1;

// Stores VALUE in the field FIELD of ENTRY, cut to the field's width.
template <auto kField>
void SetField(PageRecord* entry, uint32_t value) {
  using Field = std::remove_reference_t<decltype(entry->*kField)>;
  entry->*kField = static_cast<Field>(value);
}

// Copies the field FIELD from FROM to TO.
template <auto kField>
void CopyField(PageRecord* to, const PageRecord& from) {
  to->*kField = from.*kField;
}

// A page-setting record: read when L is EXPECTED; otherwise the field takes
// OTHERWISE, or stays as it was when KEEPS is set.
struct PageSettingRule {
  uint8_t letter;
  uint16_t expected;
  bool keeps;
  uint8_t otherwise;
  int mark;  // the given mark it sets, or kNoMark
  void (*set)(PageRecord* entry, uint32_t value);
  void (*copy)(PageRecord* to, const PageRecord& from);
};

// The seven settings in the order of their marks, then g.
constexpr PageSettingRule kPageSettings[] = {
    {letter::j, 2, false, 8, kSettingJ, SetField<&PageRecord::j>, CopyField<&PageRecord::j>},
    {letter::a, 3, true, 0, kSettingA, SetField<&PageRecord::a>, CopyField<&PageRecord::a>},
    {letter::b, 3, true, 0, kSettingB, SetField<&PageRecord::b>, CopyField<&PageRecord::b>},
    {letter::k, 2, false, 20, kSettingK, SetField<&PageRecord::k>, CopyField<&PageRecord::k>},
    {letter::l, 2, false, 128, kSettingL, SetField<&PageRecord::l>, CopyField<&PageRecord::l>},
    {letter::M, 2, false, 0, kSettingBigM, SetField<&PageRecord::M>, CopyField<&PageRecord::M>},
    {letter::m, 2, false, 1, kSettingM, SetField<&PageRecord::m>, CopyField<&PageRecord::m>},
    {letter::g, 5, true, 0, kNoMark, SetField<&PageRecord::g>, nullptr},  // never copied
};

const PageSettingRule* FindPageSetting(uint8_t letter) {
  for (const PageSettingRule& rule : kPageSettings) {
    if (rule.letter == letter) return &rule;
  }
  return nullptr;
}

// Reads a record head. Returns 1 with *got bytes in BYTES (fewer than four at
// the end of the file), or 0 with status 3 when the read fails.
int ReadHead(RecordReader* reader, uint8_t* bytes, uint32_t* got, StatusCode* status) {
  if (!TakeRecordBytes(reader, bytes, kRecordHeadSize, got)) {
    *status = kStatusFile;
    return 0;
  }
  return 1;
}

// Whether the GOT bytes of a head are the end-of-job marker; its three bytes
// suffice, so that a marker that ends the file is recognised.
bool IsEndOfJob(const uint8_t* bytes, uint32_t got) {
  return got >= kMarkerSize && bytes[0] == kEndOfJobMarker[0] && bytes[1] == kEndOfJobMarker[1] &&
         bytes[2] == kEndOfJobMarker[2];
}

// Acts on a page-setting record of RULE's letter whose head has been read:
// reads or passes over its payload and sets its given mark. Returns 1, or 0
// with status 3 (a failed read) or 6 (the file ends inside the payload).
int ApplyPageSetting(RecordReader* reader, const PageSettingRule& rule, uint16_t length,
                     PageRecord* entry, bool* given, StatusCode* status) {
  if (rule.mark != kNoMark) given[rule.mark] = true;
  if (length != rule.expected) {
    if (!rule.keeps) rule.set(entry, rule.otherwise);
    return SkipPayload(reader, length - 1u, status);
  }
  uint8_t bytes[4] = {};
  uint32_t count = length - 1u;
  uint32_t got = 0;
  if (!ReadRecordBytes(reader, bytes, count, &got)) {
    *status = kStatusFile;
    return 0;
  }
  if (got < count) {
    ReportRecordCutShort(reader);
    *status = kStatusFormat;
    return 0;
  }
  uint32_t value = count == 1 ? bytes[0] : count == 2 ? DecodeWord(bytes) : DecodeLong(bytes);
  rule.set(entry, value);
  return 1;
}

// The page whose data READER is reading, for a reason: "page 3".
std::string PageBeingRead(const RecordReader* reader) {
  return "page " + NumberText(reader->state->pages.count + 1u);
}

// Reads the page data that begins with the page-data record HEAD, just read,
// and sets ENTRY's data start and data end. The page ends with an f record,
// or before the record that follows a q record when that record's length
// has the low byte 0, 1, or 3 with a letter other than f; the look-ahead
// gives that record back to the main loop. Returns 1, or 0 with status 3 (a
// failed read) or 6 (a malformed page).
int ReadPageData(RecordReader* reader, RecordHead head, PageRecord* entry, StatusCode* status) {
  entry->data_start = reader->offset - kRecordHeadSize;
  bool read_as_head = true;  // false for a record taken in by the look-ahead
  for (;;) {
    if (!SkipPayload(reader, head.length - 1u, status)) return 0;
    uint8_t bytes[kRecordHeadSize] = {};
    uint32_t got = 0;

    if (head.letter == letter::q && read_as_head) {
      uint32_t q_end = reader->offset;
      if (!ReadHead(reader, bytes, &got, status)) return 0;
      bool end_of_job = IsEndOfJob(bytes, got);
      if (got < kRecordHeadSize && !end_of_job) {
        VisitRecordHead(reader, bytes, got, true);
        ReportHeadCutShort(reader, got,
                           "inside the data of " + PageBeingRead(reader) + ", before its f record");
        *status = kStatusFormat;
        return 0;
      }
      uint8_t low = bytes[1];
      if (end_of_job || low == 0 || low == 1 || (low == 3 && bytes[3] != letter::f)) {
        entry->data_end = q_end;
        GiveBackRecordBytes(reader, got);
        return 1;
      }
      VisitRecordHead(reader, bytes, got, true);
      head = DecodeRecordHead(bytes);
      NoteRecordHead(reader, head.letter, head.length);
      if (low == 3) {
        // An f with two payload bytes right after a q ends the page, as an f
        // after an h record does.
        if (!SkipPayload(reader, head.length - 1u, status)) return 0;
        entry->data_end = reader->offset;
        return 1;
      }
      // Any other record is page data whatever its letter, and a q taken in
      // this way makes no look-ahead of its own.
      read_as_head = false;
      continue;
    }

    // The first byte of a head inside the page data is not examined.
    if (!ReadHead(reader, bytes, &got, status)) return 0;
    VisitRecordHead(reader, bytes, got, true);
    if (got < kRecordHeadSize && !IsEndOfJob(bytes, got)) {
      ReportHeadCutShort(reader, got,
                         "inside the data of " + PageBeingRead(reader) + ", before its f record");
      *status = kStatusFormat;
      return 0;
    }
    head = DecodeRecordHead(bytes);
    if (head.length == 0) {
      std::string what = IsEndOfJob(bytes, got) ? "end-of-job marker" : "record of length 0";
      ReportFormatReason(reader->state, reader->file,
                         what + " at offset " + NumberText(HeadFileOffset(reader, got)) +
                             " inside the data of " + PageBeingRead(reader) +
                             ", before its f record");
      *status = kStatusFormat;
      return 0;
    }
    NoteRecordHead(reader, head.letter, head.length);
    if (head.letter == letter::f) {
      if (!SkipPayload(reader, head.length - 1u, status)) return 0;
      entry->data_end = reader->offset;
      return 1;
    }
    if (head.letter != letter::h && head.letter != letter::q) {
      ReportFormatReason(reader->state, reader->file,
                         "record '" + LetterName(head.letter) + "' at offset " +
                             NumberText(HeadFileOffset(reader, got)) + " inside the data of " +
                             PageBeingRead(reader) +
                             ", where only h and q records stand before its f record");
      *status = kStatusFormat;
      return 0;
    }
    read_as_head = true;
  }
}

// Completes the page in the entry at index count: the first page must have
// carried all seven page settings; a later page takes those it lacks from
// the page before (never g). Returns 1, or 0 without a status when the first
// page of FILE lacks a setting, which is told.
int CompletePage(const SendState* state, const SpoolFile* file, PageTable* pages, bool* given) {
  PageTable& table = *pages;
  PageRecord* entry = &table.pages[table.count];
  for (int mark = 0; mark < kPageSettingCount; mark++) {
    if (given[mark]) continue;
    if (table.count == 0) {
      ReportFormatReason(state, file,
                         "the first page has no page setting '" +
                             LetterName(kPageSettings[mark].letter) +
                             "', which a first page needs");
      return 0;
    }
    kPageSettings[mark].copy(entry, table.pages[table.count - 1]);
  }
  for (int mark = 0; mark < kPageSettingCount; mark++) given[mark] = false;
  table.count++;
  return 1;
}

}  // namespace

void EmptyPageTable(PageTable* table) { *table = PageTable{}; }

int ScanPages(SpoolFile* file, const SpoolSections* sections, SendState* state,
              StatusCode* status) {
  if (file == nullptr || sections == nullptr || sections->body_start == kNotSet) {
    *status = kStatusFile;
    return 0;
  }
  PageTable& table = state->pages;
  table.count = 0;
  bool given[kPageSettingCount] = {};
  RecordReader reader;
  StartRecordReader(&reader, file, sections->body_start, kFirstRecordOffset);
  reader.state = state;
  reader.visitor = &state->visitor;

  for (;;) {
    uint8_t bytes[kRecordHeadSize] = {};
    uint32_t got = 0;
    if (!ReadHead(&reader, bytes, &got, status)) return 0;
    VisitRecordHead(&reader, bytes, got, false);
    if (got > 0 && bytes[0] != kEscape) {
      ReportBadEscape(&reader, bytes[0], got);
      *status = kStatusFormat;
      return 0;
    }
    if (IsEndOfJob(bytes, got)) break;
    if (got < kRecordHeadSize) {
      ReportHeadCutShort(&reader, got, "without an end-of-job marker");
      *status = kStatusFormat;
      return 0;
    }
    RecordHead head = DecodeRecordHead(bytes);
    NoteRecordHead(&reader, head.letter, head.length);

    if (head.letter == letter::h || head.letter == letter::q) {
      // The table holds kMaxPages pages; a longer job is refused whole.
      if (table.count >= kMaxPages) {
        ReportFormatReason(state, file,
                           "more than " + NumberText(kMaxPages) + " pages: page " +
                               NumberText(kMaxPages + 1) + " begins at offset " +
                               NumberText(HeadFileOffset(&reader, got)));
        *status = kStatusFormat;
        return 0;
      }
      if (!ReadPageData(&reader, head, &table.pages[table.count], status)) return 0;
      if (!CompletePage(state, file, &table, given)) return 0;
      continue;
    }

    // Settings go into the entry just past the last page; after the last
    // entry there is none, and they are passed over.
    const PageSettingRule* rule = FindPageSetting(head.letter);
    if (rule != nullptr && table.count < kMaxPages) {
      if (!ApplyPageSetting(&reader, *rule, head.length, &table.pages[table.count], given,
                            status)) {
        return 0;
      }
    } else if (!SkipPayload(&reader, head.length - 1u, status)) {
      return 0;
    }
  }

  if (state->settings.u != 0) FoldPagePairs(&table);
  return 1;
}

void FoldPagePairs(PageTable* pages) {
  PageTable& table = *pages;
  uint32_t count = table.count < kMaxPages ? table.count : kMaxPages;
  uint32_t sheets = (count + 1) / 2;
  // Going upward, entries 2i and 2i + 1 are read before they are overwritten.
  for (uint32_t i = 0; i < sheets; i++) {
    PageRecord sheet = table.pages[2 * i];
    if (2 * i + 1 < count) sheet.data_end = table.pages[2 * i + 1].data_end;
    table.pages[i] = sheet;
  }
  table.count = static_cast<uint16_t>(sheets);
}
