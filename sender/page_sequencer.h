// SPDX-License-Identifier: Apache-2.0
// The pages of a job in one of four orders, with their copies made by
// sending the pages again: page-setup block and C at the start of each
// group, change records where a setting differs from the page before, p and
// the g record before each page's data, D at the end of each group.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "sender/section_copy.h"
#include "stream/send_state.h"
#include "stream/status.h"

enum class PageOrder { kForwardUncollated, kForwardCollated, kReverseUncollated, kReverseCollated };

// What goes out of a parsed job: which entries of the page table, in which
// order, how many times. The send entry takes them from the job itself
// (JobSendChoices); the CUPS filter changes them as its options ask. The
// job header carries the t and s chosen here and asks the device for one
// copy whatever they say.
struct SendChoices {
  // Times each page goes out; 0 sends no page.
  uint16_t copies = 1;
  // The settings that choose the page order (SelectPageOrder).
  uint16_t t = 0;
  uint16_t s = 0;
  // The entries to send, PAGE_COUNT of them, ascending and without repeats;
  // null sends every entry. The change records are worked out between the
  // entries actually sent.
  const uint16_t* pages = nullptr;
  uint16_t page_count = 0;
  // Times a pass-through job goes out whole, one after the other.
  uint16_t pass_through_copies = 1;
};

// The order that settings t and s select.
PageOrder SelectPageOrder(uint16_t t, uint16_t s);
// The choices of the job in STATE's settings: its copy count, its t and s,
// every page, and a pass-through job sent once.
SendChoices JobSendChoices(const SendState* state);
// Sends the pages of STATE's page table as CHOICES ask, telling STATE's
// page watch and progress line of each page sent. Returns 1, or 0 with
// status 10; a table or selection outside its bounds sends nothing.
int WritePages(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
               const SendChoices& choices, SendState* state, StatusCode* status);
