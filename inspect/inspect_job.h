// SPDX-License-Identifier: Apache-2.0
// What zedron-inspect finds in a spool file: the sections, the job
// settings, the pages and what a send would make of them. Everything comes
// from the send's own reading code (LocateSections, ParseJobSettings,
// ScanPages, FoldPagePairs) and its own writer (WriteJob into a counting
// printer); the file is opened without the send's lock and is never changed.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "stream/format_failure.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/sections.h"
#include "stream/status.h"

// How far the steps of a send got.
enum class InspectStep { kOpen, kLocate, kParse, kScan, kWrite, kDone };

// A record head as the parser or the scan read it: GOT bytes of HEAD at
// file offset OFFSET (fewer than four at the end of the file).
struct SeenHead {
  uint64_t offset = 0;
  uint8_t head[4] = {};
  uint32_t got = 0;
  bool page_data = false;  // inside a page's data, after its first record
  bool past_end = false;   // a record whose length runs past the end of the file
};

// Shown each record head once, in file order, while the job is read, with
// the spool file to read a payload from (without moving its position).
struct HeadListener {
  void (*heard)(void* context, SpoolFile* file, const SeenHead& seen) = nullptr;
  void* context = nullptr;
};

struct JobInspection {
  InspectStep reached = InspectStep::kOpen;  // the step that failed, or kDone
  uint64_t file_size = 0;
  SpoolSections sections;
  uint8_t first_bytes[16] = {};  // the file's first bytes
  uint32_t first_count = 0;
  JobSettings settings;             // after the parse
  bool in_header[256] = {};         // letters that the job header held a record of
  PageTable pages;                  // as scanned, before two-up folding
  PageTable sheets;                 // as the writer sends them
  uint64_t bytes_sent = 0;          // meaningful once the write succeeded
  StatusCode status = kStatusNone;  // the send's status when reached is not kDone
  bool where_known = false;         // the head at which reading stopped
  SeenHead where;
  bool format_failed = false;  // the file's content stopped the reading:
  FormatFailure failure;       // why, as a send tells it
};

// Reads the spool file PATH as a send would and fills *INSPECTION; LISTENER
// (may be null) is shown every record head. Returns 1 when a send would
// succeed, 0 with inspection->status otherwise.
int InspectJob(const char* path, const HeadListener* listener, JobInspection* inspection);
// Whether the job goes to the printer byte for byte.
bool IsPassThrough(const JobSettings& settings);
// The body's length: to the end of the end-of-job marker that defines the
// trailer, or to the end of the file.
uint64_t BodyLength(const JobInspection& inspection);
