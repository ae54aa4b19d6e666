// SPDX-License-Identifier: Apache-2.0
// The terminal and the clock, as a progress line on standard error needs
// them: whether standard error is a terminal, a clock that only moves
// forward, and one write of a text to standard error.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns true when standard error is a terminal.
bool StandardErrorIsTerminal();
// Milliseconds on a clock that never goes back (its start is arbitrary).
uint64_t SteadyMilliseconds();
// Writes the LENGTH bytes of TEXT to standard error; a failure is ignored,
// since the text only informs.
void WriteStandardError(const char* text, size_t length);
