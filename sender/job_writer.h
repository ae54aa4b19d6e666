// SPDX-License-Identifier: Apache-2.0
// The rebuilt job: the prefix unchanged, a job header generated from the job
// settings, the pages, the end-of-job marker and the trailer unchanged; or,
// for a job whose setting s has a non-zero high byte, the spool file byte
// for byte.
#pragma once

#include "platform/spool_file.h"
#include "sender/page_sequencer.h"
#include "sender/printer_channel.h"
#include "sender/section_copy.h"
#include "stream/send_state.h"
#include "stream/status.h"

// Whether the job in STATE's settings goes out unchanged.
bool JobPassesThrough(const SendState* state);
// Sends the whole rebuilt job of STATE, its pages as CHOICES ask; a
// pass-through job goes out whole CHOICES.pass_through_copies times.
// Returns 1 when every byte reached the printer; 0 with status 10, or the
// status of a failed prefix or trailer copy.
int WriteJob(PrinterChannel* printer, SpoolFile* file, const SpoolSections* sections,
             const SendChoices& choices, SendState* state, StatusCode* status);
// Sends the rebuilt job header of STATE's settings, with the t and s of
// CHOICES. Returns 1, or 0 with status 10.
int WriteJobHeader(PrinterChannel* printer, const SendChoices& choices, SendState* state,
                   StatusCode* status);
