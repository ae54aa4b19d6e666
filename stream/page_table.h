// SPDX-License-Identifier: Apache-2.0
// The page table: one entry per page (per sheet after two-up folding) with
// its seven page settings, its g value and the body offsets of its data.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "stream/sections.h"
#include "stream/status.h"

struct SendState;

struct PageRecord {
  uint8_t j = 0;
  uint16_t a = 0;
  uint16_t b = 0;
  uint8_t k = 0;
  uint8_t l = 0;
  uint8_t m = 0;
  uint32_t g = 0;           // 0 when the page carries none
  uint32_t data_start = 0;  // body offset of the first page-data record
  uint32_t data_end = 0;    // body offset just past the page's last record
  uint8_t M = 0;
};

inline constexpr int kMaxPages = 5000;

struct PageTable {
  PageRecord pages[kMaxPages];
  uint16_t count = 0;
};

// Sets every field of every entry of TABLE, and the count, to 0.
void EmptyPageTable(PageTable* table);
// Reads the pages of FILE from body offset 3 (the body start taken from
// SECTIONS) into STATE's page table, telling STATE's observers what it
// reads, and folds them when STATE's setting u asks for it. Returns 1 with
// at least one page; 0 with status 3 (no body start, a failed read) or 6 (a
// malformed body, more than 5000 pages), or 0 with the status untouched
// when the first page lacks one of its seven settings.
int ScanPages(SpoolFile* file, const SpoolSections* sections, SendState* state, StatusCode* status);
// Merges TABLE two pages per sheet.
void FoldPagePairs(PageTable* table);
