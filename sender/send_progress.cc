// SPDX-License-Identifier: Apache-2.0
#include "sender/send_progress.h"

#include <stdio.h>
#include <string.h>

#include "platform/counting_printer.h"
#include "platform/terminal.h"
#include "sender/job_writer.h"

namespace {

constexpr uint64_t kFirstDrawAfter = 1000;  // milliseconds into the send
constexpr uint64_t kRedrawAfter = 250;      // milliseconds between drawings

// COUNT bytes in the largest unit that keeps the number at or above 1, with
// one decimal above bytes: "512 B", "1.5 KiB", "4.8 GiB".
void FormatBytes(uint64_t count, char* text, size_t size) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  if (count < 1024) {
    snprintf(text, size, "%llu B", static_cast<unsigned long long>(count));
    return;
  }
  double value = static_cast<double>(count);
  size_t unit = 0;
  // Stops at TiB, so larger counts just give a larger number. Rounding comes after the choice of
  // unit: 1048575 bytes print as "1024.0 KiB".
  while (value >= 1024 && unit + 1 < sizeof(kUnits) / sizeof(kUnits[0])) {
    value /= 1024;
    unit++;
  }
  snprintf(text, size, "%.1f %s", value, kUnits[unit]);
}

// Counts a page that the measured job would send.
void CountMeasuredPage(void* context, uint32_t) {
  static_cast<SendProgress*>(context)->total_pages++;
}

// Draws LINE over the one shown on PROGRESS, padding with spaces where the
// old was longer, and keeps its length.
void DrawLine(SendProgress* progress, const char* line, size_t length) {
  char padded[256];
  size_t used = 0;
  padded[used++] = '\r';
  memcpy(padded + used, line, length);
  used += length;
  size_t old = progress->shown;
  while (old > length && used < sizeof(padded)) {
    padded[used++] = ' ';
    old--;
  }
  WriteStandardError(padded, used);
  progress->shown = length;
}

}  // namespace

bool StartSendProgress(SendProgress* progress) {
  *progress = SendProgress{};
  if (!StandardErrorIsTerminal()) return false;
  progress->terminal = true;
  progress->started = SteadyMilliseconds();
  return true;
}

int MeasureJob(SpoolFile* file, const SpoolSections* sections, const SendChoices& choices,
               SendState* state) {
  SendProgress* progress = state->progress;
  if (progress == nullptr) return 0;

  // The writer runs on the job with the page watch counting the pages, into
  // a printer that only counts the bytes; the spool file's position is the
  // writer's own business, set before every part it reads.
  CountingPrinter counting;
  SpoolerPrinter* printer = OpenCountingPrinter(&counting);
  SpoolerDocInfo info = {nullptr, "", "RAW", nullptr};
  int measured = 0;
  if (printer != nullptr && SpoolerStartDocument(printer, 1, &info)) {
    SendWatch watch = state->send_watch;
    state->progress = nullptr;
    state->send_watch = {.page_sent = CountMeasuredPage, .context = progress};
    StatusCode ignored = kStatusNone;
    measured = WriteJob(&printer, file, sections, choices, state, &ignored);
    state->send_watch = watch;
    state->progress = progress;
  }
  if (printer != nullptr) SpoolerClosePrinter(printer);
  progress->total_bytes = counting.bytes;
  progress->counting = true;
  progress->writing = SteadyMilliseconds();
  return measured;
}

void CountSentBytes(SendProgress* state, uint64_t count) {
  SendProgress& progress = *state;
  if (!progress.counting) return;
  progress.sent_bytes += count;
  if (!progress.terminal) return;
  uint64_t now = SteadyMilliseconds();
  if (now - progress.started < kFirstDrawAfter) return;
  if (progress.drawn != 0 && now - progress.drawn < kRedrawAfter) return;
  progress.drawn = now;
  char line[160];
  size_t length = FormatProgressLine(progress, now, line, sizeof(line));
  DrawLine(state, line, length);
}

void CountSentPage(SendProgress* progress) {
  if (progress->counting) progress->sent_pages++;
}

void EndSendProgress(SendProgress* progress) {
  size_t shown = progress->shown;
  if (shown > 0) {
    // Spaces over the line, and the cursor back at its start, so that what
    // follows starts on a clean line.
    char blank[256];
    size_t used = 0;
    blank[used++] = '\r';
    while (shown > 0 && used < sizeof(blank) - 1) {
      blank[used++] = ' ';
      shown--;
    }
    blank[used++] = '\r';
    WriteStandardError(blank, used);
  }
  progress->shown = 0;
  progress->counting = false;
}

size_t FormatProgressLine(const SendProgress& progress, uint64_t now, char* line, size_t size) {
  char sent[32];
  char total[32];
  char rate[32];
  FormatBytes(progress.sent_bytes, sent, sizeof(sent));
  FormatBytes(progress.total_bytes, total, sizeof(total));
  // A clock at or before the start gives 0, and then the rate is 0 instead of a division by zero.
  uint64_t elapsed = now > progress.writing ? now - progress.writing : 0;
  double sent_count = static_cast<double>(progress.sent_bytes);
  double per_second = elapsed > 0 ? sent_count * 1000 / static_cast<double>(elapsed) : 0;
  FormatBytes(static_cast<uint64_t>(per_second), rate, sizeof(rate));
  double share =
      progress.total_bytes > 0 ? sent_count / static_cast<double>(progress.total_bytes) : 1;
  // The cast cuts the fraction: 1536 of 4096 is 37.5, shown as 37.
  unsigned percent = static_cast<unsigned>(share >= 1 ? 100 : share * 100);
  int length;
  if (progress.total_pages > 0) {
    length = snprintf(line, size, "%s of %s (%u%%), %u of %u pages, %s/s", sent, total, percent,
                      progress.sent_pages, progress.total_pages, rate);
  } else {
    length = snprintf(line, size, "%s of %s (%u%%), %s/s", sent, total, percent, rate);
  }
  if (length < 0) return 0;
  // snprintf returns the length the whole text needs: 200 with SIZE 160 becomes 159. SIZE must not
  // be 0.
  return static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}
