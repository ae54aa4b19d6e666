// SPDX-License-Identifier: Apache-2.0
// `submit -n N`: PAPPL 1.3.1's submit reads -n but sends no copies, so the
// job would print once. The program turns -n N into -o copies=N before
// PAPPL's main loop reads the command line; a count that is not a number
// from 1 to 999 (what the printer takes) is refused with a message naming
// -o copies=N.
#pragma once

#include <string>
#include <vector>

// Rewrites each "-n N" of the arguments ARGS (without the program's name)
// into "-o copies=N". Returns 1, or 0 with the message in *ERROR.
int TakeCopiesOption(std::vector<std::string>* args, std::string* error);
