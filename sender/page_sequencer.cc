// SPDX-License-Identifier: Apache-2.0
#include "sender/page_sequencer.h"

#include "sender/send_progress.h"
#include "stream/command_record.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"

namespace {

constexpr uint32_t kPageSetupSize = 37;

// Opens a group of pages: the seven settings of ENTRY in one 37-byte write,
// then C. Returns 1, or 0 with status 10.
int WriteGroupStart(PrinterChannel* printer, const PageRecord& entry, SendState* state,
                    StatusCode* status) {
  uint8_t block[kPageSetupSize];
  size_t used = 0;
  used += PutByteRecord(block + used, letter::j, entry.j);
  used += PutWordRecord(block + used, letter::a, entry.a);
  used += PutWordRecord(block + used, letter::b, entry.b);
  used += PutByteRecord(block + used, letter::k, entry.k);
  used += PutByteRecord(block + used, letter::l, entry.l);
  used += PutByteRecord(block + used, letter::M, entry.M);
  used += PutByteRecord(block + used, letter::m, entry.m);
  if (!WriteRecords(printer, block, static_cast<uint32_t>(used), state, status)) return 0;
  return WriteBareRecord(printer, letter::C, state, status);
}

// Sends the change record of a byte setting whose VALUE differs from the
// value BEFORE it. Returns 1, or 0 with status 10.
int WriteByteChange(PrinterChannel* printer, uint8_t setting, uint8_t value, uint8_t before,
                    SendState* state, StatusCode* status) {
  return value == before ? 1 : WriteByteRecord(printer, setting, value, state, status);
}

// Sends the change record of a word setting whose VALUE differs from the
// value BEFORE it. Returns 1, or 0 with status 10.
int WriteWordChange(PrinterChannel* printer, uint8_t setting, uint16_t value, uint16_t before,
                    SendState* state, StatusCode* status) {
  return value == before ? 1 : WriteWordRecord(printer, setting, value, state, status);
}

// One change record, with ENTRY's value, for each setting in which ENTRY
// differs from BEFORE, the page sent just before it in the same group.
// Returns 1, or 0 with status 10.
int WriteChanges(PrinterChannel* printer, const PageRecord& entry, const PageRecord& before,
                 SendState* state, StatusCode* status) {
  return WriteByteChange(printer, letter::j, entry.j, before.j, state, status) &&
         WriteWordChange(printer, letter::a, entry.a, before.a, state, status) &&
         WriteWordChange(printer, letter::b, entry.b, before.b, state, status) &&
         WriteByteChange(printer, letter::k, entry.k, before.k, state, status) &&
         WriteByteChange(printer, letter::l, entry.l, before.l, state, status) &&
         WriteByteChange(printer, letter::M, entry.M, before.M, state, status) &&
         WriteByteChange(printer, letter::m, entry.m, before.m, state, status);
}

// Sends one page: p, the g record when the page has a g, then the page's
// data copied from the spool file, and tells the caller that it went out.
// Returns 1, or 0 with status 10 when a write fails or the data cannot be
// reached or read.
int SendPage(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
             const PageRecord& entry, SendState* state, StatusCode* status) {
  if (!WriteBareRecord(printer, letter::p, state, status)) return 0;
  if (entry.g != 0) {
    uint8_t head[kRecordHeadSize];
    PutRecordHead(head, 5, letter::g);
    if (!WriteRecords(printer, head, kRecordHeadSize, state, status)) return 0;
    uint8_t value[4];
    EncodeLong(value, entry.g);
    if (!WriteRecords(printer, value, sizeof(value), state, status)) return 0;
  }

  // Data read from anywhere but the page's own start would reach the
  // printer as if it were the page, so a failed move ends the pages too.
  if (SeekSection(file, entry.data_start, kSectionBody, sections) == kInvalidPosition) {
    *status = kStatusPrinter;
    return 0;
  }
  if (!CopyFileRange(file, printer, entry.data_end - entry.data_start, true, state, status))
    return 0;
  if (state->progress != nullptr) CountSentPage(state->progress);
  const SendWatch& watch = state->send_watch;
  if (watch.page_sent != nullptr) {
    watch.page_sent(watch.context, static_cast<uint32_t>(&entry - state->pages.pages) + 1);
  }
  return 1;
}

// The entry sent at position INDEX of a pass, FORWARD or not, over the
// COUNT entries that CHOICES select.
const PageRecord& EntryAt(const PageTable& table, const SendChoices& choices, bool forward,
                          uint16_t count, uint16_t index) {
  uint16_t position = forward ? index : static_cast<uint16_t>(count - 1 - index);
  uint16_t entry = choices.pages != nullptr ? choices.pages[position] : position;
  return table.pages[entry];
}

}  // namespace

PageOrder SelectPageOrder(uint16_t t, uint16_t s) {
  if (t == 1) return s == 1 ? PageOrder::kReverseCollated : PageOrder::kReverseUncollated;
  return s == 1 ? PageOrder::kForwardCollated : PageOrder::kForwardUncollated;
}

SendChoices JobSendChoices(const SendState* state) {
  SendChoices choices;
  choices.copies = state->settings.copy_count;
  choices.t = state->settings.t;
  choices.s = state->settings.s;
  return choices;
}

int WritePages(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
               const SendChoices& choices, SendState* state, StatusCode* status) {
  const PageTable& table = state->pages;
  const uint16_t table_count = table.count;
  const uint16_t copies = choices.copies;

  // The scanner fills at most the table's entries and never gives a data
  // range that runs backwards, which would read past the table or turn into
  // a copy of nearly 4 GiB; a table that breaks this sends nothing.
  if (table_count > kMaxPages) {
    *status = kStatusPrinter;
    return 0;
  }
  for (uint16_t index = 0; index < table_count; index++) {
    if (table.pages[index].data_end < table.pages[index].data_start) {
      *status = kStatusPrinter;
      return 0;
    }
  }
  // A selection names entries of the table, each once and in their order.
  if (choices.pages != nullptr) {
    for (uint16_t index = 0; index < choices.page_count; index++) {
      if (choices.pages[index] >= table_count ||
          (index > 0 && choices.pages[index] <= choices.pages[index - 1])) {
        *status = kStatusPrinter;
        return 0;
      }
    }
  }
  const uint16_t count = choices.pages != nullptr ? choices.page_count : table_count;
  // Without pages there is no first page to open a group with.
  if (count == 0) return 1;

  PageOrder order = SelectPageOrder(choices.t, choices.s);
  bool forward = order == PageOrder::kForwardUncollated || order == PageOrder::kForwardCollated;
  bool collated = order == PageOrder::kForwardCollated || order == PageOrder::kReverseCollated;

  if (!collated) {
    // One group; each page goes out COPIES times in a row, and its change
    // records only before its first copy.
    if (!WriteGroupStart(printer, EntryAt(table, choices, forward, count, 0), state, status))
      return 0;
    for (uint16_t index = 0; index < count; index++) {
      const PageRecord& entry = EntryAt(table, choices, forward, count, index);
      for (uint16_t copy = 0; copy < copies; copy++) {
        if (copy == 0 && index > 0 &&
            !WriteChanges(printer, entry,
                          EntryAt(table, choices, forward, count, static_cast<uint16_t>(index - 1)),
                          state, status)) {
          return 0;
        }
        if (!SendPage(file, sections, printer, entry, state, status)) return 0;
      }
    }
    return WriteBareRecord(printer, letter::D, state, status);
  }

  // One group per copy, each a full pass over the pages.
  for (uint16_t copy = 0; copy < copies; copy++) {
    for (uint16_t index = 0; index < count; index++) {
      const PageRecord& entry = EntryAt(table, choices, forward, count, index);
      if (index == 0) {
        if (!WriteGroupStart(printer, entry, state, status)) return 0;
      } else if (!WriteChanges(
                     printer, entry,
                     EntryAt(table, choices, forward, count, static_cast<uint16_t>(index - 1)),
                     state, status)) {
        return 0;
      }
      if (!SendPage(file, sections, printer, entry, state, status)) return 0;
    }
    if (!WriteBareRecord(printer, letter::D, state, status)) return 0;
  }
  return 1;
}
