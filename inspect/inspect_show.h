// SPDX-License-Identifier: Apache-2.0
// What zedron-inspect prints: the summary of a job, the listing of its
// records and the listing of a rebuilt stream, each as aligned text for an
// 80-column terminal or as JSON (the records as JSON Lines, one object per
// line, written as they are read).
#pragma once

#include <cstdio>

#include "inspect/inspect_job.h"

struct ShowOptions {
  bool json = false;
  bool all_pages = false;  // the summary lists every page, not the first and last few
};

// The summary of INSPECTION of the file PATH, to OUT.
void ShowSummary(const char* path, const JobInspection& inspection, const ShowOptions& options,
                 FILE* out);

// A listing written while the job is read: start it, hand its listener to
// InspectJob, then end it with the inspection.
struct Listing {
  const ShowOptions* options = nullptr;
  FILE* out = nullptr;
  const JobInspection* inspection = nullptr;
  bool stream = false;  // a rebuilt stream rather than the records
  void* state = nullptr;
  // Set when a stream holds pages but no group (C ... D) around any of
  // them: what a spool file looks like, rather than what a printer got.
  bool no_groups = false;
};

// Starts LISTING and fills *LISTENER with the listener that writes it.
// Returns 1, or 0 when no memory is left.
int StartListing(Listing* listing, HeadListener* listener);
// Writes what is left of LISTING: the end of the stream, the outcome.
// Returns 1 when a stream was read up to its end-of-job marker, else 0.
int EndListing(Listing* listing);
