// What the CUPS filter's COPIES and OPTIONS arguments ask of a job, and the
// send choices they make of the job's own. COPIES multiplies the job's copy
// count; of OPTIONS the filter reads
//
//   collate=true|false          whether the copies are collated
//   outputorder=normal|reverse  forward or reverse
//   page-ranges=1-3,7           pages by their number in the page table,
//                               counted from 1; also N- and -N
//
// and ignores every other option. A malformed value of one of these, or a
// COPIES that is not a positive number, gets a "WARNING: " line on standard
// error and is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sender/page_sequencer.h"

// Pages FIRST to LAST of the page table, counted from 1.
struct PageSpan {
  uint32_t first = 1;
  uint32_t last = 1;
};

struct FilterRequest {
  uint32_t copies = 1;  // times the job's own copy count
  bool collate_given = false;
  bool collate = false;
  bool order_given = false;
  bool reverse = false;
  bool ranges_given = false;
  std::vector<PageSpan> ranges = {};
};

// Reads the text of a page-ranges option into *RANGES. Returns 1, or 0 when
// the text is malformed.
int ReadPageRanges(const char* text, std::vector<PageSpan>* ranges);
// Reads the filter's COPIES and OPTIONS arguments into *REQUEST, with a
// "WARNING: " line for each value that is not understood.
void ReadFilterRequest(const char* copies, const char* options, FilterRequest* request);
// The send choices of the job in g_job_settings and g_page_table, changed as
// REQUEST asks, in *CHOICES; the pages they select are held in *PAGES.
// Writes a "WARNING: " line where the request cannot be honoured as given.
// Returns 1, or 0 with the reason in *ERROR when more than 65535 copies
// would go out or the page ranges select no page.
int ChooseSends(const FilterRequest& request, SendChoices* choices, std::vector<uint16_t>* pages,
                std::string* error);
