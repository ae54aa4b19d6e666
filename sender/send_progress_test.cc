// SPDX-License-Identifier: Apache-2.0
#include "sender/send_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "sender/job_writer.h"
#include "sender/send_entry.h"
#include "testing/platform_fakes.h"
#include "testing/recording_printer.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// The line for each set of figures: units from bytes to GiB, the share
// rounded down and never above 100, the pages left out when the job sends
// none (pass-through), the rate over the time since the writing started.
TEST(SendProgress, LineShowsBytesOfTotalPagesAndRate) {
  struct Case {
    uint64_t sent, total;
    uint32_t sent_pages, total_pages;
    uint64_t elapsed;  // milliseconds since the writing started
    const char* line;
  };
  const Case cases[] = {
      {0, 435, 0, 4, 0, "0 B of 435 B (0%), 0 of 4 pages, 0 B/s"},
      {1536, 4096, 1, 2, 1000, "1.5 KiB of 4.0 KiB (37%), 1 of 2 pages, 1.5 KiB/s"},
      {1288490188, 5153960755, 3, 10, 4000, "1.2 GiB of 4.8 GiB (24%), 3 of 10 pages, 307.2 MiB/s"},
      {3 * kMiB, 3 * kMiB, 0, 0, 2000, "3.0 MiB of 3.0 MiB (100%), 1.5 MiB/s"},
      {5 * kMiB, 4 * kMiB, 2, 2, 1000, "5.0 MiB of 4.0 MiB (100%), 2 of 2 pages, 5.0 MiB/s"},
  };
  for (const Case& c : cases) {
    SendProgress progress;
    progress.sent_bytes = c.sent;
    progress.total_bytes = c.total;
    progress.sent_pages = c.sent_pages;
    progress.total_pages = c.total_pages;
    progress.writing = 5000;
    char line[160];
    size_t length = FormatProgressLine(progress, 5000 + c.elapsed, line, sizeof(line));
    EXPECT_EQ(std::string(line, length), c.line);
  }
}

// The measuring pass (the writer into a counting printer) sends nothing and
// counts exactly the bytes and pages that the send then writes, whatever the order, copies, two-up
// folding, prefix and trailer, and for a job passed through.
TEST(SendProgress, MeasuringCountsWhatTheSendWrites) {
  auto job = [](uint16_t t, uint16_t s, uint8_t copies, uint8_t u, bool frame) {
    SpoolBuilder builder;
    if (frame) builder.Prefix("PREFIX BYTES");
    builder.JobStart().Word('t', t).Word('s', s).Byte('o', copies).Byte('u', u);
    for (uint8_t page = 0; page < 3; page++) {
      builder.PageSettings({static_cast<uint8_t>(8 + page)}).Long('g', page);
      builder.Data('h', 700u * (page + 1), page).End();
    }
    builder.EndOfJob();
    if (frame) builder.Raw(std::string("TRAILER"));
    return builder.bytes;
  };
  struct Case {
    Bytes spool;
    uint32_t pages;
  };
  const Case cases[] = {
      {job(0, 1, 2, 0, true), 6},       // forward collated, two copies
      {job(1, 0, 3, 0, false), 9},      // reverse uncollated, three copies
      {job(0, 0, 1, 1, true), 2},       // two-up: three pages on two sheets
      {job(0, 0, 0, 0, false), 0},      // no copies
      {job(0, 0x0100, 2, 0, true), 0},  // passed through
  };
  for (const Case& c : cases) {
    ResetProcessState();
    TempDir dir;
    SpoolFile* file = OpenSpoolBytes(dir, c.spool);
    ASSERT_NE(file, nullptr);
    SpoolSections sections;
    StatusCode status = kStatusNone;
    ASSERT_EQ(ReadJob(file, &sections, &g_send_state, &status), 1);

    RecordingPrinter recording;
    PrinterChannel printer = OpenRecordingPrinter(&recording);
    SpoolerDocInfo info = {nullptr, "", "RAW", nullptr};
    ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    SendProgress progress;
    g_send_state.progress = &progress;
    MeasureJob(file, &sections, JobSendChoices(&g_send_state), &g_send_state);
    EXPECT_TRUE(Joined(recording).empty());
    EXPECT_EQ(progress.total_pages, c.pages);

    EXPECT_EQ(
        WriteJob(&printer, file, &sections, JobSendChoices(&g_send_state), &g_send_state, &status),
        1);
    EXPECT_EQ(Joined(recording).size(), progress.total_bytes);
    EXPECT_EQ(progress.sent_bytes, progress.total_bytes);
    EXPECT_EQ(progress.sent_pages, c.pages);
    EndSendProgress(&progress);
    SpoolerClosePrinter(printer);
    CloseSpoolFile(file);
  }
  ResetProcessState();
}

}  // namespace
