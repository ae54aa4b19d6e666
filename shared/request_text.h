// SPDX-License-Identifier: Apache-2.0
// The texts of a send request (sender/send_request.h) as the front ends take
// them: a number of copies, a list of page ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "sender/send_request.h"

// Reads the decimal digits at *TEXT into *NUMBER, moving *TEXT past them; a
// number too large for 32 bits becomes the largest one. Returns 1, or 0 when
// *TEXT does not begin with a digit.
int ReadDecimalNumber(const char** text, uint32_t* number);
// Reads the text of a page-ranges option (1-3,7, also N- and -N) into
// *RANGES. Returns 1, or 0 when the text is malformed.
int ReadPageRanges(const char* text, std::vector<PageSpan>* ranges);
