// SPDX-License-Identifier: Apache-2.0
// What a front end asks of a job beyond the job's own settings, and the
// send choices it makes of them: copies multiplying the job's copy count,
// collation, page order and page ranges. The CUPS filter takes them from its
// COPIES and OPTIONS arguments, the printer application from the job's
// attributes (shared/request_text.h reads their texts); both mean the same
// by them. zedron and KVR_DllCall ask for nothing: a SendRequest as it
// stands sends the job as the job itself asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sender/page_sequencer.h"
#include "stream/send_state.h"
#include "stream/status.h"

// A send's status when its request cannot be honoured for the job.
inline constexpr StatusCode kStatusRequestRefused = -1;

// Pages FIRST to LAST of the page table, counted from 1.
struct PageSpan {
  uint32_t first = 1;
  uint32_t last = 1;
};

struct SendRequest {
  uint32_t copies = 1;  // times the job's own copy count
  bool collate_given = false;
  bool collate = false;
  bool order_given = false;
  bool reverse = false;
  bool ranges_given = false;
  std::vector<PageSpan> ranges = {};
};

// The send choices of the job in STATE's settings and page table, changed
// as REQUEST asks, in *CHOICES; the pages they select are held in *PAGES.
// Writes a "WARNING: " line on standard error where the request cannot be
// honoured as given. Returns 1, or 0 with the reason in *ERROR when more
// than 65535 copies would go out or the page ranges select no page.
int ChooseSends(const SendRequest& request, const SendState* state, SendChoices* choices,
                std::vector<uint16_t>* pages, std::string* error);
