// SPDX-License-Identifier: Apache-2.0
// Readable labels of the driver's own job attributes (printer-app/
// spool_driver.h) and of their values, which the printing defaults page
// (printer-app/printing_page.h) shows and `options` prints after PAPPL's own
// list, which leaves the driver's attributes out.
//
// PAPPL's strings files would also label them on its own pages, but in 1.3.1
// a strings file makes every Get-Printer-Attributes add one more
// printer-strings-languages-supported to the printer for good (printer-ipp.c
// adds it to the printer's attributes, not to the answer): the answers carry
// it twice, then more, and IPP clients fail on them.
#pragma once

#include <string>

struct OptionValueLabel {
  const char* value;
  const char* label;
};

struct OptionLabel {
  const char* name;
  const char* label;
  OptionValueLabel values[3];
  int count;  // values in use; the first is the default
};

// The driver's attributes with their labels; *COUNT is set to their number.
const OptionLabel* DriverOptionLabels(int* count);
// The lines that `options` prints for the driver's attributes and copies.
std::string OptionLabelHelp();
