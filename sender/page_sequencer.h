// The pages of a job in one of four orders, with their copies made by
// sending the pages again: page-setup block and C at the start of each
// group, change records where a setting differs from the page before, p and
// the g record before each page's data, D at the end of each group.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "sender/section_copy.h"
#include "stream/status.h"

// What the sender's caller learns of the pages as they go out: when set,
// PAGE_SENT is called once a page has been sent whole, with the page's
// number in g_page_table counted from 1, again for each copy of it.
struct PageSequencerControl {
  void (*page_sent)(uint32_t number) = nullptr;
};
extern PageSequencerControl g_page_sequencer_control;

enum class PageOrder { kForwardUncollated, kForwardCollated, kReverseUncollated, kReverseCollated };

// The order that settings t and s select.
PageOrder SelectPageOrder(uint16_t t, uint16_t s);
// Sends the pages of g_page_table. Returns 1, or 0 with status 10.
int WritePages(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
               StatusCode* status);
