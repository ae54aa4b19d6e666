// SPDX-License-Identifier: Apache-2.0
#include "inspect/letter_legend.h"

namespace {

// One printed row. Several letters that share a meaning stand in one string, separated by spaces.
struct LegendLine {
  const char* letters;
  const char* meaning;
};

// The groups differ in length, so each keeps a pointer to its lines along with their count.
struct LegendGroup {
  const char* title;
  const LegendLine* lines;
  int count;
};

// Plain text for the reader: nothing ties these meanings to the code that acts on the letters, so
// a change there has to be carried over by hand.
constexpr LegendLine kHeaderLines[] = {
    {"c", "device setting, sent always (default 1)"},
    {"t", "page order: 1 sends the pages last to first"},
    {"s", "1 collates copies; high byte not 0: file sent unchanged"},
    {"o", "copy count (byte): pages sent again, header asks for 1"},
    {"O", "copy count (word), as o; answered with O if it came last"},
    {"d", "device setting, sent always (default 1)"},
    {"u", "two-up: non-zero folds two pages onto each sheet"},
    {"v", "device setting, sent always (default 0)"},
    {"F K L", "device settings, sent always; if absent, the last job's"},
    {"G w x B R", "device settings, sent only when present"},
    {"A H I N", "texts (at most 32, 128, 16, 16 bytes), sent when present"},
};

constexpr LegendLine kPageLines[] = {
    {"j a b k l M m", "page settings: in each group's setup, then on change"},
    {"g", "page value, sent before the page's data when not 0"},
    {"h q", "page data (raster), copied byte for byte"},
    {"f", "end of page"},
};

constexpr LegendLine kWriterLines[] = {
    {"C", "opens a group of pages (one per copy when collated)"},
    {"D", "closes the group"},
    {"p", "opens each page"},
};

constexpr LegendLine kMarkerLines[] = {
    {"1b 25 (ESC %)", "prefix signature: bytes before the job, copied as is"},
    {"1b 27 31 (ESC ' 1)", "job-start marker: the body, which offsets count from"},
    {"1b 00 00", "end-of-job marker: then the trailer, copied as is"},
};

// The counts come from the array sizes, so a line added to a group is printed without further
// change. The groups print in this order.
constexpr LegendGroup kGroups[] = {
    {"Job header", kHeaderLines, sizeof(kHeaderLines) / sizeof(kHeaderLines[0])},
    {"Pages", kPageLines, sizeof(kPageLines) / sizeof(kPageLines[0])},
    {"Written by the send", kWriterLines, sizeof(kWriterLines) / sizeof(kWriterLines[0])},
    {"Markers", kMarkerLines, sizeof(kMarkerLines) / sizeof(kMarkerLines[0])},
};

}  // namespace

void PrintLetterLegend(FILE* out) {
  // Puts a blank line between groups but none before the first.
  bool first = true;
  for (const LegendGroup& group : kGroups) {
    fprintf(out, "%s%s\n", first ? "" : "\n", group.title);
    first = false;
    for (int i = 0; i < group.count; i++) {
      // The label column is 19 wide, and the longest label, the job-start marker's, takes 18. A
      // label over 19 would push its meaning out of line.
      fprintf(out, "  %-19s %s\n", group.lines[i].letters, group.lines[i].meaning);
    }
  }
}
