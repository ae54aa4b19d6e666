// SPDX-License-Identifier: Apache-2.0
// Readable labels of the driver's own job attributes (printer-app/
// spool_driver.h) and of their values: given to PAPPL as a strings file, so
// that the web interface shows "Page order: Last page first" rather than
// "zedron-output-order: reverse", and printed by `options` after PAPPL's
// own list, which leaves the driver's attributes out.
#pragma once

#include <pappl/pappl.h>

#include <string>

// The labels in PAPPL's strings format ("KEY" = "LABEL";), one line each:
// an attribute's key is its name, a value's is NAME.VALUE.
std::string OptionLabelStrings();
// Adds the labels to SYSTEM, in English, PAPPL's default language.
void AddOptionLabels(pappl_system_t* system);
// The lines that `options` prints for the driver's attributes and copies.
std::string OptionLabelHelp();
