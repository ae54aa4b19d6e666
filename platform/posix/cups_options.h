// SPDX-License-Identifier: Apache-2.0
// The options that the print system passes a filter: one text of
// space-separated name=value pairs, values possibly quoted, a bare name
// meaning name=true and noname name=false, names matched without regard to
// case, the last of a repeated name winning. libcups reads the text.
#pragma once

#include <string>

// The value of option NAME in the option text OPTIONS, in *VALUE. Returns 1,
// or 0 when OPTIONS does not give NAME.
int FindCupsOption(const char* options, const char* name, std::string* value);
