// SPDX-License-Identifier: Apache-2.0
#include "testing/test_support.h"

#include "sender/block_buffer.h"
#include "sender/send_progress.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/send_state.h"
#include "testing/platform_fakes.h"

// These helpers prepare input for the unit tests and flatten results into plain values that one
// comparison can check. Byte patterns are built in memory, with markers planted over filler, and
// can be written to a temporary folder and opened from there. ResetProcessState restores the
// global records that tests change.
SpoolFile* OpenSpoolBytes(const TempDir& dir, const Bytes& bytes, const std::string& name) {
  if (!WriteBytesToFile(dir.File(name), bytes)) return nullptr;
  uint32_t error = 0;
  // Null stands for a failed write or a failed open alike; the error code is dropped.
  return OpenSpoolFile(dir.File(name).c_str(), &error);
}

std::vector<uint32_t> Fields(const SpoolSections& sections) {
  return {sections.prefix_start, sections.prefix_length, sections.trailer_start,
          sections.trailer_length, sections.body_start};
}

std::string Described(const SendRequest& request) {
  auto given = [](bool is_given) { return std::string(is_given ? " given " : " default "); };
  std::string text = "copies " + std::to_string(request.copies);
  text += ", collate" + given(request.collate_given) + (request.collate ? "true" : "false");
  text += ", order" + given(request.order_given) + (request.reverse ? "reverse" : "normal");
  text += ", ranges" + given(request.ranges_given);
  // Spans 1 to 3 and 5 to 5 give "1-3;5-5;"; an empty list adds nothing.
  for (const PageSpan& span : request.ranges) {
    text += std::to_string(span.first) + "-" + std::to_string(span.last) + ";";
  }
  return text;
}

SpoolSections BodyAt(uint32_t body_start) {
  SpoolSections sections;
  sections.size = kSpoolSectionsSize;
  sections.prefix_start = kNotSet;
  sections.trailer_start = kNotSet;
  sections.prefix_length = body_start;
  sections.body_start = body_start;
  return sections;
}

Bytes Joined(const RecordingPrinter& recording) {
  Bytes all;
  for (const Bytes& chunk : recording.writes) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

std::vector<size_t> WriteSizes(const RecordingPrinter& recording) {
  std::vector<size_t> sizes;
  for (const Bytes& chunk : recording.writes) sizes.push_back(chunk.size());
  return sizes;
}

void ResetProcessState() {
  // The release must come before the assignment below, which overwrites the record that the
  // release works from.
  ReleaseBlockBuffer(&g_send_state);
  g_send_state = SendState{};
  // g_spool_file_ops_beneath keeps its value through this reset.
  g_spool_file_ops = &kFaultySpoolFileOps;
  g_spool_file_faults = SpoolFileFaults{};
  ResetSystemFaults();
  g_platform_family_override = PlatformFamilyOverride{};
  g_message_box_capture = MessageBoxCapture{};
  g_message_box_capture.active = true;
}

Bytes Filler(uint32_t size) {
  // The pair 0x1B 0x25 sits at offset 12, while offset 0 holds 'x'. Where the pattern repeats,
  // 0x00 0x00 is followed by 'x', so no marker forms across the seam.
  static const uint8_t kPattern[] = {'x',  0x1B, 0x27, 0x30, 0x1B, 0x00, 0x01, 0x1B,
                                     0x1B, 0x00, 0x27, 0x31, 0x1B, 0x25, 0x00, 0x00};
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; i++) bytes[i] = kPattern[i % sizeof(kPattern)];
  return bytes;
}

void Plant(Bytes* bytes, uint32_t offset, const Bytes& marker) {
  // Nothing grows or checks the array: offset plus the marker's size must not exceed its size.
  for (size_t i = 0; i < marker.size(); i++) (*bytes)[offset + i] = marker[i];
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes PrefixBodyTrailer(uint32_t size) {
  Bytes bytes = Filler(size);
  Plant(&bytes, 0, {0x1B, 0x25});
  Plant(&bytes, 40, kJobStartBytes);
  // This marker fills 500 to 502, so size must be at least 503; a larger one lengthens only the
  // trailer.
  Plant(&bytes, 500, kEndOfJobBytes);
  return bytes;
}
