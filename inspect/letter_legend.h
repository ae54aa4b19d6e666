// SPDX-License-Identifier: Apache-2.0
// What each letter of a job means, in a word or two, as the system uses it:
// the legend that `zedron-inspect --legend` prints and zedron-inspect(1)
// repeats. Most settings are the device's own, passed on unread; the legend
// says which ones the send itself acts on.
#pragma once

#include <stdio.h>

// Prints the legend to OUT.
void PrintLetterLegend(FILE* out);
