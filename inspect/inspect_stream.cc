// SPDX-License-Identifier: Apache-2.0
#include "inspect/inspect_stream.h"

#include <cinttypes>
#include <cstdio>

#include "stream/command_record.h"

namespace {

bool IsPageSetting(uint8_t setting) {
  return setting == letter::j || setting == letter::a || setting == letter::b ||
         setting == letter::k || setting == letter::l || setting == letter::M ||
         setting == letter::m;
}

void FlushPage(Listing* listing, StreamState* stream) {
  if (!stream->page_open) return;
  stream->page_open = false;
  if (listing->options->json) {
    Json page = Json::object();
    page["offset"] = stream->page_offset;
    page["g"] = stream->page_has_g ? Json(stream->page_g) : Json();
    Json data = Json::object();
    data["offset"] = stream->data_started ? Json(stream->data_offset) : Json();
    data["length"] = stream->data_length;
    page["data"] = data;
    Json item = Json::object();
    item["page"] = page;
    if (stream->group.is_object()) stream->group["items"].push_back(item);
    return;
  }
  std::string g = stream->page_has_g ? "  g " + Number(stream->page_g) : "";
  fprintf(listing->out, "  page at %" PRIu64 ": data %" PRIu64 " bytes at %" PRIu64 "%s\n",
          stream->page_offset, stream->data_length, stream->data_offset, g.c_str());
}

void CloseGroup(Listing* listing, StreamState* stream, const Json& end) {
  if (!stream->group_open) return;
  stream->group_open = false;
  if (listing->options->json) {
    stream->group["end"] = end;
    stream->json["groups"].push_back(stream->group);
    stream->group = Json();
  }
}

}  // namespace

void HearStream(Listing* listing, StreamState* stream, const RecordView& view, bool page_data) {
  bool json = listing->options->json;
  FILE* out = listing->out;
  bool is_data = view.kind == HeadKind::kRecord &&
                 (page_data || view.letter == letter::h || view.letter == letter::q);
  if (is_data && stream->page_open) {
    if (!stream->data_started) {
      stream->data_started = true;
      stream->data_offset = view.offset;
    }
    stream->data_length += view.length + 3u;
    if (view.letter == letter::f) FlushPage(listing, stream);
    return;
  }
  if (view.kind != HeadKind::kRecord) {
    FlushPage(listing, stream);
    if (view.kind == HeadKind::kEndOfJob) {
      CloseGroup(listing, stream, Json());
      stream->ended = true;
      if (json)
        stream->json["end_of_job"] = view.offset;
      else
        fprintf(out, "End of job      at %" PRIu64 "\n", view.offset);
      return;
    }
    if (json)
      stream->json["stopped_at"] = RecordJson(view);
    else
      fprintf(out, "%s\n", RecordText(view).c_str());
    return;
  }
  if (view.letter == letter::C) {
    FlushPage(listing, stream);
    CloseGroup(listing, stream, Json());
    stream->groups++;
    stream->group_open = true;
    stream->in_setup = false;
    if (json) {
      stream->group = Json::object();
      stream->group["offset"] = view.offset;
      stream->group["setup"] = stream->setup;
      stream->setup = Json::array();
      stream->group["items"] = Json::array();
    } else {
      fprintf(out, "Group %-9u at %" PRIu64 "\n", stream->groups, view.offset);
    }
    return;
  }
  if (view.letter == letter::D) {
    FlushPage(listing, stream);
    if (!json) fprintf(out, "End of group %u at %" PRIu64 "\n", stream->groups, view.offset);
    CloseGroup(listing, stream, Json(view.offset));
    return;
  }
  if (view.letter == letter::p || is_data) {
    FlushPage(listing, stream);
    stream->in_setup = false;
    stream->pages++;
    stream->page_open = true;
    stream->page_offset = view.offset;
    stream->page_has_g = false;
    stream->data_started = false;
    stream->data_length = 0;
    if (is_data) {  // page data without a p record before it
      stream->data_started = true;
      stream->data_offset = view.offset;
      stream->data_length = view.length + 3u;
    }
    return;
  }
  if (view.letter == letter::g && stream->page_open && !stream->data_started &&
      view.payload_kind == PayloadKind::kNumber) {
    stream->page_has_g = true;
    stream->page_g = view.number;
    return;
  }
  FlushPage(listing, stream);
  bool setup = !stream->group_open && IsPageSetting(view.letter);
  if (setup && !json && !stream->in_setup) fprintf(out, "Page setup\n");
  stream->in_setup = setup;
  if (stream->groups == 0 && !setup) {
    if (json) {
      stream->json["header"].push_back(RecordJson(view));
    } else {
      if (!stream->header_started) fprintf(out, "Header\n%s", kRecordColumns);
      fprintf(out, "%s\n", RecordText(view).c_str());
    }
    stream->header_started = true;
    return;
  }
  if (json) {
    Json item = Json::object();
    item["record"] = RecordJson(view);
    if (stream->group_open) {
      stream->group["items"].push_back(item);
    } else {
      stream->setup.push_back(RecordJson(view));
    }
  } else {
    fprintf(out, "  %s\n", RecordText(view).c_str() + 2);
  }
}

void StartStream(Listing* listing, StreamState* stream) {
  const JobInspection& inspection = *listing->inspection;
  const SpoolSections& sections = inspection.sections;
  bool json = listing->options->json;
  if (json) {
    stream->json = Json::object();
    stream->json["prefix"] = PrefixJson(inspection);
    stream->json["job_start"] = sections.body_start;
    stream->json["header"] = Json::array();
    stream->json["groups"] = Json::array();
    return;
  }
  if (sections.prefix_start == 0) {
    uint32_t shown = inspection.first_count < sections.prefix_length ? inspection.first_count
                                                                     : sections.prefix_length;
    fprintf(listing->out, "Prefix          at 0, %u bytes: \"%s\"\n", sections.prefix_length,
            PrintableBytes(inspection.first_bytes, shown, true).c_str());
  }
  fprintf(listing->out, "Job start       at %u\n", sections.body_start);
}

void EndStream(Listing* listing, StreamState* stream, const Outcome& outcome) {
  const JobInspection& inspection = *listing->inspection;
  bool json = listing->options->json;
  FlushPage(listing, stream);
  CloseGroup(listing, stream, Json());
  listing->no_groups = stream->pages > 0 && stream->groups == 0;
  const SpoolSections& sections = inspection.sections;
  if (json) {
    if (!stream->json.is_object()) stream->json = Json::object();
    Json trailer;
    if (sections.trailer_start != kNotSet) {
      trailer = Json::object();
      trailer["offset"] = sections.trailer_start;
      trailer["length"] = sections.trailer_length;
    }
    if (!stream->setup.empty()) stream->json["after_groups"] = stream->setup;
    stream->json["trailer"] = trailer;
    stream->json["complete"] = stream->ended;
    stream->json["outcome"] = OutcomeJson(outcome);
    fprintf(listing->out, "%s\n", Dump(stream->json, 2).c_str());
  } else {
    if (sections.trailer_start != kNotSet) {
      fprintf(listing->out, "Trailer         at %u, %u bytes\n", sections.trailer_start,
              sections.trailer_length);
    }
    if (!stream->ended) {
      fprintf(listing->out, "Stopped         %s\n", OutcomeText(outcome, 16).c_str());
    }
  }
}
