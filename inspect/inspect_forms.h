// SPDX-License-Identifier: Apache-2.0
// The forms that zedron-inspect's summary and listings share: JSON as the
// inspector writes it, the outcome of the send that an inspection stands
// for, and one record as a JSON object or a line of text.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/inspect_job.h"
#include "inspect/inspect_show.h"
#include "inspect/inspect_text.h"

// The JSON library reports misuse by aborting rather than by throwing; the
// program is built without exceptions. Every text it is given is valid
// UTF-8 already (PrintableBytes, HexBytes, LetterName), and the dump
// replaces anything else rather than failing.
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// JSON as text, indented by INDENT spaces a level (-1: on one line).
std::string Dump(const Json& json, int indent);
// COUNT bytes as an object of their hex and printable forms.
Json BytesJson(const uint8_t* bytes, uint32_t count);
// The prefix of the inspected file as JSON (offset, length, its first bytes),
// or null when the file has no prefix.
Json PrefixJson(const JobInspection& inspection);
// A printable form cut to fit a text line, never inside a character.
std::string Clip(std::string text);
// TEXT between double quotes.
std::string Quoted(const std::string& text);
// VALUE in decimal.
std::string Number(uint64_t value);
// Writes JSON on one line of LISTING's output.
void Emit(Listing* listing, const Json& json);

// The outcome of the send that the inspection stands for.
struct Outcome {
  bool sent = false;
  StatusCode status = kStatusNone;
  std::string message;
  bool where_known = false;
  uint64_t where = 0;
  std::string where_what;  // "record x", "end-of-job marker", "bad escape byte 0xNN" or empty
  std::string reason;      // the content's fault, as a send tells it, or empty
  bool cut_short = false;  // the record there runs past the end of the file:
  uint16_t length = 0;     //   its length L
  uint64_t file_size = 0;
};

// The outcome of INSPECTION.
Outcome OutcomeOf(const JobInspection& inspection);
// OUTCOME as JSON.
Json OutcomeJson(const Outcome& outcome);
// OUTCOME as text; a reason goes on a line of its own, indented by INDENT
// spaces under the outcome's text.
std::string OutcomeText(const Outcome& outcome, size_t indent);

// One record: as a JSON object, or as a line of text under kRecordColumns.
Json RecordJson(const RecordView& view);
std::string RecordText(const RecordView& view);
inline constexpr char kRecordColumns[] = "      offset  letter  length  payload\n";
