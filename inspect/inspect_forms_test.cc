// SPDX-License-Identifier: Apache-2.0
// The inspector's renderers on their own: one record as a line of text and
// as JSON, the outcome of a send, and the summary's page list.
#include "inspect/inspect_forms.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "inspect/inspect_show.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

// A record view of KIND at OFFSET with LETTER and L = LENGTH.
RecordView View(HeadKind kind, uint64_t offset, uint8_t letter = 0, uint16_t length = 0) {
  RecordView view;
  view.kind = kind;
  view.offset = offset;
  view.letter = letter;
  view.length = length;
  // L counts the letter byte as well as the payload, so L = 17 gives 16 payload bytes. The
  // end-of-job marker and the heads that are no record have L = 0 here, and the test for zero
  // keeps the unsigned subtraction from wrapping around.
  view.payload_length = length > 0 ? length - 1u : 0u;
  return view;
}

// VIEW with the payload TEXT shown, of PAYLOAD_LENGTH bytes in all.
RecordView WithPayload(RecordView view, PayloadKind kind, const std::string& text,
                       uint32_t payload_length) {
  view.payload_kind = kind;
  view.shown = static_cast<uint32_t>(text.size());
  // The copy has no bound of its own: TEXT must fit in view.bytes.
  memcpy(view.bytes, text.data(), text.size());
  // This replaces the length that View took from L. A total above the bytes shown marks the
  // payload as truncated: 2 bytes of 300 end the line in dots and set truncated in the JSON.
  view.payload_length = payload_length;
  return view;
}

TEST(InspectForms, RecordAsALineAndAsJson) {
  RecordView number = View(HeadKind::kRecord, 42, 'o', 2);
  number.payload_kind = PayloadKind::kNumber;
  number.number = 3;
  // With L = 17 and past_end set, the line still gives the 16 data bytes that the length claims
  // and adds that the file ends too early for them.
  RecordView data = View(HeadKind::kRecord, 142, 'h', 17);
  data.payload_kind = PayloadKind::kData;
  data.past_end = true;
  std::string long_title(60, 'T');
  struct Case {
    const char* name;
    RecordView view;
    const char* line;
    const char* json;
  };
  // The offset is right-aligned in twelve columns. Both strings are compared whole, so a change of
  // spacing or of key order fails here; Json is an ordered type that keeps keys as they were
  // added.
  const Case cases[] = {
      {"end-of-job marker", View(HeadKind::kEndOfJob, 400), "         400  end-of-job marker",
       R"({"offset":400,"end_of_job":true})"},
      {"no escape byte", View(HeadKind::kNotRecord, 7),
       "           7  not a record: no escape byte", R"({"offset":7,"not_a_record":true})"},
      {"head cut short", View(HeadKind::kCutShort, 9),
       "           9  record head cut short by the end of the file",
       R"({"offset":9,"cut_short":true})"},
      {"a number", number, "          42  o           2  3",
       R"({"offset":42,"letter":"o","length":2,"value":3})"},
      {"page data past the end", data,
       "         142  h          17  data, 16 bytes  cut short: runs past the end of the file",
       R"({"offset":142,"letter":"h","length":17,"cut_short":true,"data":16})"},
      {"a text with a quote",
       WithPayload(View(HeadKind::kRecord, 30, 'N', 5), PayloadKind::kText, "a\"b\n", 4),
       R"(          30  N           5  "a\"b\x0a")",
       R"({"offset":30,"letter":"N","length":5,"text":{"hex":"61 22 62 0a","text":"a\"b\\x0a","truncated":false}})"},
      {"bytes shown in part",
       WithPayload(View(HeadKind::kRecord, 50, 'H', 301), PayloadKind::kBytes, "\x01\x02", 300),
       "          50  H         301  01 02 ...",
       R"({"offset":50,"letter":"H","length":301,"bytes":{"hex":"01 02","text":"\\x01\\x02","truncated":true}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordText(c.view), c.line);
    EXPECT_EQ(Dump(RecordJson(c.view), -1), c.json);
  }
  // A text longer than a line holds is cut and marked, and its JSON is
  // whole.
  RecordView clipped =
      WithPayload(View(HeadKind::kRecord, 30, 'N', 61), PayloadKind::kText, long_title, 60);
  // The payload is complete, with 60 bytes shown of 60, yet it exceeds the 44 that Clip keeps. The
  // dots inside the quotes come from Clip, and those after the closing quote mark the line as
  // partial.
  EXPECT_EQ(RecordText(clipped),
            "          30  N          61  \"" + std::string(44, 'T') + "...\"...");
  EXPECT_EQ(RecordJson(clipped)["text"]["text"], long_title);
}

// A cut never splits a UTF-8 character.
TEST(InspectForms, ClipCutsOnACharacterBoundary) {
  EXPECT_EQ(Clip("short"), "short");
  EXPECT_EQ(Clip(std::string(44, 'x')), std::string(44, 'x'));
  // The three-byte character fills bytes 43 to 45, so a cut after 44 bytes would leave its first
  // byte alone. Clip steps back to 43 and drops the whole character.
  std::string wide = std::string(43, 'x') + "\xE3\x81\x82" + "tail";  // あ across the cut
  EXPECT_EQ(Clip(wide), std::string(43, 'x') + "...");
}

TEST(InspectForms, OutcomeSaysWhereTheReadingStoppedAndWhy) {
  Outcome sent;
  sent.sent = true;
  sent.message = "would send 396 bytes";
  EXPECT_EQ(OutcomeText(sent, 10), "would send 396 bytes");
  EXPECT_EQ(Dump(OutcomeJson(sent), -1).find(R"("status":0)"), std::string::npos)
      << Dump(OutcomeJson(sent), -1);

  Outcome failed;
  failed.status = kStatusFormat;
  failed.message = "damaged";
  failed.where_known = true;
  failed.where = 155;
  failed.where_what = "bad escape byte 0xCD";
  failed.reason = "bad escape byte 0xCD at offset 155 (a record begins with 0x1B)";
  EXPECT_EQ(OutcomeText(failed, 4),
            "status 6: damaged (at offset 155, bad escape byte 0xCD)\n    bad escape byte 0xCD at "
            "offset 155 (a record begins with 0x1B)");
  Json json = OutcomeJson(failed);
  EXPECT_EQ(json["status"], 6);
  EXPECT_EQ(json["where"]["offset"], 155);
  EXPECT_TRUE(json["where"]["letter"].is_null());

  // Only where_what changes, and the letter follows it: OutcomeJson takes the letter from a text
  // of the form "record x", and the bad escape byte above gives null.
  failed.where_what = "record h";
  EXPECT_EQ(OutcomeJson(failed)["where"]["letter"], "h");
}

// What ShowSummary wrote for INSPECTION of PATH.
std::string Summary(const char* path, const JobInspection& inspection, bool all_pages) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return "";
  ShowOptions options;
  options.all_pages = all_pages;
  ShowSummary(path, inspection, options, out);
  // The buffer and its size are valid only after a flush or close, so the stream is closed before
  // either is read. The buffer then belongs to the caller, who copies and frees it.
  fclose(out);
  std::string shown(text, size);
  free(text);
  return shown;
}

// The page list shows the first and last three pages of a long job, and
// every page with --pages.
TEST(InspectForms, SummaryListsTheEndsOfALongPageList) {
  TempDir dir;
  SpoolBuilder job;
  job.JobStart().Byte('o', 1);
  // Eight pages leave two between the ends: 1 to 3 and 6 to 8 are listed, while 4 and 5 are only
  // counted in the line of dots.
  for (int page = 0; page < 8; page++) job.PageSettings({}).Data('h', 4).End();
  job.EndOfJob();
  std::string path = dir.File("job.spl");
  ASSERT_TRUE(WriteBytesToFile(path, job.bytes));
  // Two page tables make the inspection large, so it is kept off the stack. InspectJob does not
  // clear it first, so it serves a single inspection.
  static JobInspection inspection;
  ASSERT_EQ(InspectJob(path.c_str(), nullptr, &inspection), 1);

  std::string ends = Summary(path.c_str(), inspection, false);
  EXPECT_NE(ends.find("\nPages     8\n"), std::string::npos) << ends;
  EXPECT_NE(ends.find("\n  ... 2 more (--pages lists them all)\n"), std::string::npos) << ends;
  EXPECT_NE(ends.find("\n      3   8 "), std::string::npos) << ends;
  EXPECT_EQ(ends.find("\n      4   8 "), std::string::npos) << ends;
  EXPECT_NE(ends.find("\n      6   8 "), std::string::npos) << ends;

  std::string all = Summary(path.c_str(), inspection, true);
  EXPECT_EQ(all.find("more (--pages"), std::string::npos) << all;
  EXPECT_NE(all.find("\n      4   8 "), std::string::npos) << all;
  EXPECT_NE(all.find("\nOutcome   would send "), std::string::npos) << all;
}

}  // namespace
