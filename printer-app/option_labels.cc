// SPDX-License-Identifier: Apache-2.0
#include "printer-app/option_labels.h"

#include "printer-app/spool_driver.h"

namespace {

struct ValueLabel {
  const char* value;
  const char* label;
};

struct AttributeLabel {
  const char* name;
  const char* label;
  ValueLabel values[3];
  int count;
};

const AttributeLabel kLabels[] = {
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

// The strings data lives as long as the system: PAPPL keeps a pointer.
std::string g_strings;

}  // namespace

std::string OptionLabelStrings() {
  std::string text;
  for (const AttributeLabel& attribute : kLabels) {
    text += std::string("\"") + attribute.name + "\" = \"" + attribute.label + "\";\n";
    for (int i = 0; i < attribute.count; i++) {
      text += std::string("\"") + attribute.name + "." + attribute.values[i].value + "\" = \"" +
              attribute.values[i].label + "\";\n";
    }
  }
  return text;
}

void AddOptionLabels(pappl_system_t* system) {
  g_strings = OptionLabelStrings();
  papplSystemAddStringsData(system, "/zedron-printer-app/en.strings", "en", g_strings.c_str());
}

std::string OptionLabelHelp() {
  std::string text = "Options of the zedron driver (submit -o NAME=VALUE):\n";
  text += "  -n COPIES or -o copies=COPIES  copies, 1 to 999, times the spool file's own count\n";
  for (const AttributeLabel& attribute : kLabels) {
    text += std::string("  -o ") + attribute.name + "=VALUE  " + attribute.label + ":";
    for (int i = 0; i < attribute.count; i++) {
      text += std::string(i == 0 ? " " : ", ") + attribute.values[i].value + " (" +
              attribute.values[i].label + (i == 0 ? ", the default)" : ")");
    }
    if (attribute.name == std::string(kRangesAttribute)) {
      text += ", or page numbers and ranges such as 1-3,7";
    }
    text += "\n";
  }
  return text;
}
