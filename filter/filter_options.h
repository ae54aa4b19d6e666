// SPDX-License-Identifier: Apache-2.0
// What the CUPS filter's COPIES and OPTIONS arguments ask of a job
// (sender/send_request.h). COPIES multiplies the job's copy count; of
// OPTIONS the filter reads
//
//   collate=true|false          whether the copies are collated
//   outputorder=normal|reverse  forward or reverse
//   page-ranges=1-3,7           pages by their number in the page table,
//                               counted from 1; also N- and -N
//
// and ignores every other option. A malformed value of one of these, or a
// COPIES that is not a positive number, gets a "WARNING: " line on standard
// error and is ignored.
#pragma once

#include "shared/request_text.h"

// Reads the filter's COPIES and OPTIONS arguments into *REQUEST, with a
// "WARNING: " line for each value that is not understood.
void ReadFilterRequest(const char* copies, const char* options, SendRequest* request);
