// SPDX-License-Identifier: Apache-2.0
#include "printer-app/option_labels.h"

#include <string.h>

#include "printer-app/spool_driver.h"

namespace {

// Each row ends with the number of its values in use, which must match the list before it and
// cannot exceed three. The page ranges list one value only, because the others are free text.
const OptionLabel kLabels[] = {
    {kCollateAttribute,
     "Collate copies",
     {{kJobsOwnChoice, "As the spool file says"}, {"true", "Collated"}, {"false", "Uncollated"}},
     3},
    {kOrderAttribute,
     "Page order",
     {{kJobsOwnChoice, "As the spool file says"},
      {"normal", "First page first"},
      {"reverse", "Last page first"}},
     3},
    {kRangesAttribute, "Pages", {{kEveryPage, "All pages"}}, 1},
};

}  // namespace

// The table is static: callers must not free it, and the pointer stays valid while the program
// runs.
const OptionLabel* DriverOptionLabels(int* count) {
  *count = static_cast<int>(sizeof(kLabels) / sizeof(kLabels[0]));
  return kLabels;
}

std::string OptionLabelHelp() {
  std::string text = "Options of the zedron driver (submit -o NAME=VALUE):\n";
  text += "  -n COPIES or -o copies=COPIES  copies, 1 to 999, times the spool file's own count\n";
  for (const OptionLabel& option : kLabels) {
    text += std::string("  -o ") + option.name + "=VALUE  " + option.label + ":";
    // Stops at the row's count, since the unused places hold null pointers that must not reach the
    // string.
    for (int i = 0; i < option.count; i++) {
      // The first value is marked as the default, giving for example "job (As the spool file says,
      // the default), true (Collated)".
      text += std::string(i == 0 ? " " : ", ") + option.values[i].value + " (" +
              option.values[i].label + (i == 0 ? ", the default)" : ")");
    }
    if (strcmp(option.name, kRangesAttribute) == 0) {
      text += ", or page numbers and ranges such as 1-3,7";
    }
    text += "\n";
  }
  return text;
}
