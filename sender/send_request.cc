// SPDX-License-Identifier: Apache-2.0
#include "sender/send_request.h"

#include <stdio.h>

#include "sender/job_writer.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "stream/send_state.h"

namespace {

constexpr uint32_t kMostCopies = 65535;

}  // namespace

int ChooseSends(const SendRequest& request, const SendState* state, SendChoices* choices,
                std::vector<uint16_t>* pages, std::string* error) {
  SendChoices chosen = JobSendChoices(state);

  // A job passed through goes out whole, once per copy asked for; its pages
  // are not rebuilt, so they can be neither chosen nor ordered.
  if (JobPassesThrough(state)) {
    if (request.copies > kMostCopies) {
      *error = std::to_string(request.copies) + " copies are more than the " +
               std::to_string(kMostCopies) + " that can be printed.";
      return 0;
    }
    if (request.collate_given || request.order_given || request.ranges_given) {
      fprintf(stderr,
              "WARNING: The job is sent as it stands: collate, outputorder and page-ranges do "
              "not apply to it.\n");
    }
    chosen.pass_through_copies = static_cast<uint16_t>(request.copies);
    *choices = chosen;
    return 1;
  }

  // The copies are the job's own times those asked for, as one 16-bit count.
  uint32_t own = state->settings.copy_count;
  if (own != 0 && request.copies > kMostCopies / own) {
    *error = std::to_string(request.copies) + " copies of a job of " + std::to_string(own) +
             " copies are more than the " + std::to_string(kMostCopies) + " that can be printed.";
    return 0;
  }
  if (own == 0 && request.copies > 1) {
    fprintf(stderr, "WARNING: The job asks for no copies: none of its pages is printed.\n");
  }
  chosen.copies = static_cast<uint16_t>(own * request.copies);

  // Collation and order are asked for through s and t, as a job that chose
  // them itself would carry them; a value that already chooses as asked
  // stays.
  if (request.collate_given && (chosen.s == 1) != request.collate) {
    chosen.s = request.collate ? 1 : 0;
  }
  if (request.order_given && (chosen.t == 1) != request.reverse) {
    chosen.t = request.reverse ? 1 : 0;
  }

  // The ranges become one ascending set of the table's entries; numbers past
  // the last page select nothing.
  if (request.ranges_given) {
    const uint32_t count = state->pages.count;
    std::vector<bool> selected(count, false);
    for (const PageSpan& span : request.ranges) {
      for (uint32_t number = span.first; number <= span.last && number <= count; number++) {
        selected[number - 1] = true;
      }
    }
    pages->clear();
    for (uint32_t entry = 0; entry < count; entry++) {
      if (selected[entry]) pages->push_back(static_cast<uint16_t>(entry));
    }
    if (pages->empty()) {
      *error = "The page ranges select none of the job's " + std::to_string(count) + " pages.";
      return 0;
    }
    chosen.pages = pages->data();
    chosen.page_count = static_cast<uint16_t>(pages->size());
  }
  *choices = chosen;
  return 1;
}
