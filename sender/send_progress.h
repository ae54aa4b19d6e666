// SPDX-License-Identifier: Apache-2.0
// The progress line of a send. A program that asks for it (a SendProgress
// in its send state, stream/send_state.h) gets, while its standard error is a terminal and once a
// send has run for about a second, one line there saying what has gone out: bytes of the total that
// the job will send, pages sent of the pages it will send, and the rate: "1.2 GiB of 4.8 GiB (25%),
// 3 of 10 pages, 350.0 MiB/s". The line is redrawn in place (a carriage return, then the text
// padded over the old one) between writes, at most four times a second, and cleared when the
// writing ends; the system has no timer or thread, so a write blocked on a slow printer holds the
// line where it is.
//
// The total is known once the pages are scanned: the job writer runs first
// into a counting printer (platform/counting_printer.h), which keeps only
// the count of the bytes and takes page data from the spool file by moving
// past it, so that measuring reads no page data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/spool_file.h"
#include "sender/page_sequencer.h"
#include "stream/sections.h"
#include "stream/send_state.h"

struct SendProgress {
  bool terminal = false;  // standard error is a terminal: the line is drawn
  bool counting = false;  // the bytes going out count toward the line
  uint64_t total_bytes = 0;
  uint64_t sent_bytes = 0;
  uint32_t total_pages = 0;
  uint32_t sent_pages = 0;
  uint64_t started = 0;  // the send's start (SteadyMilliseconds)
  uint64_t writing = 0;  // the start of the writing, from which the rate runs
  uint64_t drawn = 0;    // the last drawing of the line, 0 before the first
  size_t shown = 0;      // the length of the line on the terminal; 0: none shown
};
// Notes the start of a send on PROGRESS; returns true when its progress
// line may be shown (standard error is a terminal).
bool StartSendProgress(SendProgress* progress);
// Runs the writer on the job that STATE holds into a counting printer, as
// CHOICES ask, which sends nothing, so that STATE's progress line knows the
// total of bytes and pages; counting the bytes that go out begins after
// it. Returns 1, or 0 when the writer failed (the job is sent all the same
// and fails there as it would have).
int MeasureJob(SpoolFile* file, const SpoolSections* sections, const SendChoices& choices,
               SendState* state);
// Counts COUNT bytes that went out, and redraws the line when it is due.
void CountSentBytes(SendProgress* progress, uint64_t count);
// Counts one page that went out whole.
void CountSentPage(SendProgress* progress);
// Clears the line of PROGRESS, if shown, and stops counting.
void EndSendProgress(SendProgress* progress);
// The line for the figures in PROGRESS at time NOW, into LINE (SIZE bytes,
// zero-terminated); returns its length.
size_t FormatProgressLine(const SendProgress& progress, uint64_t now, char* line, size_t size);
