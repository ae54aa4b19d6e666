// SPDX-License-Identifier: Apache-2.0
#include "printer-app/spool_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer-app/spool_driver.h"
#include "testing/test_support.h"

namespace {

// One call of ReadJobRequest and the outcome it must have. A refused row leaves expected empty,
// since it is not compared, and needs at least one vendor pair, because the error text is built
// from the first.
struct RequestCase {
  int copies;
  std::vector<std::pair<const char*, const char*>> vendor;  // as PAPPL hands them over
  SendRequest expected;
  bool understood;
};

TEST(ReadJobRequestTest, ReadsCopiesAndTheDriversAttributes) {
  // The first row shows that "job" and "all" leave the request as a default one, and the third
  // that 0 copies does too. "1-3,7" gives the ranges {1, 3} and {7, 7}, a single page being a
  // range that starts and ends on it.
  const RequestCase cases[] = {
      {1,
       {{"zedron-collate", "job"}, {"zedron-output-order", "job"}, {"zedron-page-ranges", "all"}},
       {},
       true},
      {3, {}, {.copies = 3}, true},
      {0, {}, {}, true},
      {1, {{"zedron-collate", "false"}}, {.collate_given = true, .collate = false}, true},
      {1, {{"zedron-collate", "true"}}, {.collate_given = true, .collate = true}, true},
      {1, {{"zedron-output-order", "reverse"}}, {.order_given = true, .reverse = true}, true},
      {1, {{"zedron-output-order", "normal"}}, {.order_given = true, .reverse = false}, true},
      {1,
       {{"zedron-page-ranges", "1-3,7"}},
       {.ranges_given = true, .ranges = {{1, 3}, {7, 7}}},
       true},
      {1, {{"zedron-collate", "maybe"}}, {}, false},
      {1, {{"zedron-output-order", "backwards"}}, {}, false},
      {1, {{"zedron-page-ranges", "3-1"}}, {}, false},
      {1, {{"zedron-page-ranges", "false"}}, {}, false},
  };
  for (const RequestCase& c : cases) {
    std::vector<cups_option_t> vendor;
    std::string trace = std::to_string(c.copies);
    for (const auto& [name, value] : c.vendor) {
      // cups_option_t holds non-const pointers, but these point to string literals, so the callee
      // must not write through them.
      vendor.push_back({const_cast<char*>(name), const_cast<char*>(value)});
      trace += std::string(" ") + name + "=" + value;
    }
    SCOPED_TRACE(trace);
    // Fresh for each row, so that no value read for an earlier row carries over.
    SendRequest request;
    std::string error;
    int read =
        ReadJobRequest(c.copies, static_cast<int>(vendor.size()), vendor.data(), &request, &error);
    ASSERT_EQ(read, c.understood ? 1 : 0);
    if (!c.understood) {
      // The value is quoted as given: "zedron-page-ranges=3-1 is not understood: the job is not
      // printed."
      EXPECT_EQ(error, std::string(c.vendor[0].first) + "=" + c.vendor[0].second +
                           " is not understood: the job is not printed.");
      continue;
    }
    EXPECT_EQ(Described(request), Described(c.expected));
  }
}

}  // namespace
