/*
 * Page order is fixed at forward uncollated; writing sets printer status, returns 0.
 */
#include "stream/page_sequencer.h"

PageOrder SelectPageOrder(uint16_t, uint16_t) { return PageOrder::kForwardUncollated; }

int WritePages(SpoolFile*, const SpoolSections*, PrinterChannel*, StatusCode* status) {
  *status = kStatusPrinter;
  return 0;
}
