// SPDX-License-Identifier: Apache-2.0
// The listings written while a job is read (StartListing, EndListing): every
// record of the body in file order (--records), or the stream as a printer
// received it (--stream, inspect/inspect_stream.h).
#include <cinttypes>
#include <cstdio>
#include <new>

#include "inspect/inspect_forms.h"
#include "inspect/inspect_show.h"
#include "inspect/inspect_stream.h"

namespace {

struct ListingState {
  bool started = false;
  StreamState stream;
};

// Starts the listing once the sections are known: the job-start marker,
// and for a stream the prefix before it.
void StartOnce(Listing* listing, ListingState* state) {
  if (state->started) return;
  state->started = true;
  const JobInspection& inspection = *listing->inspection;
  const SpoolSections& sections = inspection.sections;
  bool json = listing->options->json;
  if (!listing->stream) {
    if (json) {
      Json start = Json::object();
      start["offset"] = sections.body_start;
      start["job_start"] = true;
      Emit(listing, start);
    } else {
      fprintf(listing->out, "%s  %10u  job-start marker\n", kRecordColumns, sections.body_start);
    }
    return;
  }
  StartStream(listing, &state->stream);
}

void Hear(void* context, SpoolFile* file, const SeenHead& seen) {
  Listing* listing = static_cast<Listing*>(context);
  ListingState* state = static_cast<ListingState*>(listing->state);
  StartOnce(listing, state);
  RecordView view;
  DescribeHead(file, seen, &view);
  if (listing->stream) {
    HearStream(listing, &state->stream, view, seen.page_data);
  } else if (listing->options->json) {
    Emit(listing, RecordJson(view));
  } else {
    fprintf(listing->out, "%s\n", RecordText(view).c_str());
  }
}

}  // namespace

int StartListing(Listing* listing, HeadListener* listener) {
  ListingState* state = new (std::nothrow) ListingState;
  if (state == nullptr) return 0;
  listing->state = state;
  listener->heard = Hear;
  listener->context = listing;
  return 1;
}

int EndListing(Listing* listing) {
  ListingState* state = static_cast<ListingState*>(listing->state);
  const JobInspection& inspection = *listing->inspection;
  bool json = listing->options->json;
  if (inspection.reached > InspectStep::kLocate) StartOnce(listing, state);
  Outcome outcome = OutcomeOf(inspection);
  bool ended = state->stream.ended;
  if (listing->stream) {
    EndStream(listing, &state->stream, outcome);
  } else if (json) {
    Json last = Json::object();
    last["outcome"] = OutcomeJson(outcome);
    Emit(listing, last);
  } else {
    fprintf(listing->out, "\nOutcome   %s\n", OutcomeText(outcome, 10).c_str());
  }
  delete state;
  listing->state = nullptr;
  return ended ? 1 : 0;
}
