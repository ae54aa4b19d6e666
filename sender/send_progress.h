// SPDX-License-Identifier: Apache-2.0
// The progress line of a send. A program that asks for it (ShowSendProgress)
// gets, while its standard error is a terminal and once a send has run for
// about a second, one line there saying what has gone out: bytes of the
// total that the job will send, pages sent of the pages it will send, and
// the rate: "1.2 GiB of 4.8 GiB (25%), 3 of 10 pages, 350.0 MiB/s". The line is redrawn in place (a
// carriage return, then the text padded over the old one) between writes, at most four times a
// second, and cleared when the writing ends; the system has no timer or thread, so a write blocked
// on a slow printer holds the line where it is.
//
// The total is known once the pages are scanned: the job writer runs first
// in a measuring pass, in which the printer channel counts every byte and
// page instead of sending it and takes page data from the spool file by
// moving past it, so that measuring reads no page data.
#pragma once

#include <cstddef>
#include <cstdint>

struct SendProgress {
  bool wanted = false;     // the program asked for the line
  bool terminal = false;   // and standard error is a terminal: the line is drawn
  bool measuring = false;  // the writer runs only to count what it would send
  bool counting = false;   // the bytes going out count toward the line
  uint64_t total_bytes = 0;
  uint64_t sent_bytes = 0;
  uint32_t total_pages = 0;
  uint32_t sent_pages = 0;
  uint64_t started = 0;  // the send's start (SteadyMilliseconds)
  uint64_t writing = 0;  // the start of the writing, from which the rate runs
  uint64_t drawn = 0;    // the last drawing of the line, 0 before the first
  size_t shown = 0;      // the length of the line on the terminal; 0: none shown
};
extern SendProgress g_send_progress;

// Asks (SHOW true) or stops asking for the line during later sends.
void ShowSendProgress(bool show);
// Notes the start of a send; returns true when its progress line may be
// shown (asked for, and standard error is a terminal).
bool StartSendProgress();
// Starts and ends the measuring pass; counting begins after it.
void StartMeasuring();
void EndMeasuring();
// Counts COUNT bytes that went out (or, while measuring, would go out), and
// redraws the line when it is due.
void CountSentBytes(uint64_t count);
// Counts one page that went out whole (or would go out).
void CountSentPage();
// Clears the line, if shown, and stops counting.
void EndSendProgress();
// The line for the figures in PROGRESS at time NOW, into LINE (SIZE bytes,
// zero-terminated); returns its length.
size_t FormatProgressLine(const SendProgress& progress, uint64_t now, char* line, size_t size);
