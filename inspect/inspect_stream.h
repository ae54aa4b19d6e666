// SPDX-License-Identifier: Apache-2.0
// The listing of a stream as a printer received it (--stream): the prefix,
// the job header, the groups of pages (C ... D) with the page settings
// before each and the records between them, the trailer.
#pragma once

#include <cstdint>

#include "inspect/inspect_forms.h"

// The state of a listing of a rebuilt stream.
struct StreamState {
  bool header_started = false;
  uint32_t groups = 0;
  bool group_open = false;
  bool page_open = false;  // a page since its p record, shown when it ends
  uint64_t page_offset = 0;
  bool page_has_g = false;
  uint32_t page_g = 0;
  bool data_started = false;
  uint64_t data_offset = 0;
  uint64_t data_length = 0;
  bool in_setup = false;       // the records since the last group are page settings
  bool ended = false;          // the end-of-job marker was read
  uint32_t pages = 0;          // pages seen, in a group or not
  Json json;                   // the document, for --json
  Json group;                  // the open group, for --json
  Json setup = Json::array();  // records before the next group, for --json
};

// Starts the stream's listing once the sections are known: the prefix
// and the job-start marker.
void StartStream(Listing* listing, StreamState* stream);
// Takes in the record VIEW (PAGE_DATA: inside a page's data).
void HearStream(Listing* listing, StreamState* stream, const RecordView& view, bool page_data);
// Writes what is left of the stream, with OUTCOME where it stopped early.
void EndStream(Listing* listing, StreamState* stream, const Outcome& outcome);
