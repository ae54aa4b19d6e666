#include "stream/page_table.h"

PageTable g_page_table;

void EmptyPageTable() { g_page_table = PageTable{}; }

int ScanPages(SpoolFile*, const SpoolSections*, StatusCode* status) {
  *status = kStatusFile;
  return 0;
}

void FoldPagePairs() {}
