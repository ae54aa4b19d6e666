// SPDX-License-Identifier: Apache-2.0
#include "filter/filter_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "testing/test_support.h"

namespace {

// Table-driven checks of how the print system's COPIES and OPTIONS text becomes the choices a job
// is sent with. They follow the data in order: page-range text to spans, both arguments to a
// SendRequest, then that request and the parsed job in g_send_state to a SendChoices. The later
// tests share a fixture that resets the process-wide state around each test, sets a job's counts
// and order settings, and runs the last two steps together. Each must call SetJob before Choose,
// because ChooseSends judges the request against that job.
struct RangesCase {
  const char* text;
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // empty: malformed
};

// Spans keep the order of the text and are neither sorted nor merged: "3-5,1,4" gives three. An
// open end becomes UINT32_MAX, an open start becomes 1, and a number too large for 32 bits is held
// at UINT32_MAX rather than refused.
TEST(ReadPageRangesTest, ReadsWhatLpSends) {
  const RangesCase cases[] = {
      {"1-3,7", {{1, 3}, {7, 7}}},
      {"3-5,1,4", {{3, 5}, {1, 1}, {4, 4}}},
      {"2", {{2, 2}}},
      {"5-", {{5, UINT32_MAX}}},
      {"-2", {{1, 2}}},
      {"4-4", {{4, 4}}},
      {"2-2147483647", {{2, 2147483647}}},
      {"99999999999", {{UINT32_MAX, UINT32_MAX}}},
      {"", {}},
      {"0", {}},
      {"0-2", {}},
      {"3-1", {}},
      {"-", {}},
      {"1,,2", {}},
      {"1,", {}},
      {",1", {}},
      {"1-2-3", {}},
      {" 1", {}},
      {"1 ", {}},
      {"a", {}},
      {"+1", {}},
      {"1;2", {}},
  };
  for (const RangesCase& c : cases) {
    // Starts with a span that no case contains, so the size and value checks show that a good text
    // replaces old spans instead of adding to them.
    std::vector<PageSpan> ranges = {{9, 9}};
    int read = ReadPageRanges(c.text, &ranges);
    EXPECT_EQ(read, c.spans.empty() ? 0 : 1) << '"' << c.text << '"';
    if (c.spans.empty()) {
      ASSERT_EQ(ranges.size(), 1u) << "a malformed text leaves the ranges alone";
      continue;
    }
    ASSERT_EQ(ranges.size(), c.spans.size()) << c.text;
    for (size_t i = 0; i < ranges.size(); i++) {
      EXPECT_EQ(ranges[i].first, c.spans[i].first) << c.text;
      EXPECT_EQ(ranges[i].last, c.spans[i].second) << c.text;
    }
  }
}

struct RequestCase {
  const char* copies;
  const char* options;
  SendRequest expected;
};

// Option names and values match in either case, "nocollate" means collate=false, and the later of
// two settings of one option wins. A copy count past 32 bits is held at UINT32_MAX, so ChooseSends
// can still refuse it as too many, while "0" or "-2" leaves the default.
TEST(ReadFilterRequestTest, ReadsCopiesAndTheThreeOptions) {
  const RequestCase cases[] = {
      {"1", "", {}},
      {"3", "media=A4 job-uuid=urn:uuid:1", {.copies = 3}},
      {"2", "collate=false", {.copies = 2, .collate_given = true, .collate = false}},
      {"1", "Collate=True", {.collate_given = true, .collate = true}},
      {"1", "nocollate", {.collate_given = true, .collate = false}},
      {"1", "outputorder=reverse", {.order_given = true, .reverse = true}},
      {"1", "outputorder=normal", {.order_given = true, .reverse = false}},
      {"1", "page-ranges=1-3,7", {.ranges_given = true, .ranges = {{1, 3}, {7, 7}}}},
      {"1", "collate=true collate=false", {.collate_given = true, .collate = false}},
      // Malformed values and copy counts are ignored.
      {"0", "collate=maybe outputorder=backwards page-ranges=3-1", {}},
      {"two", "", {}},
      {"", "", {}},
      {"-2", "", {}},
      {"4294967296", "", {.copies = UINT32_MAX}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(std::string(c.copies) + " / " + c.options);
    SendRequest request;
    ReadFilterRequest(c.copies, c.options, &request);
    EXPECT_EQ(Described(request), Described(c.expected));
  }
}

class ChooseSendsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }

  // A parsed job of PAGES pages and copy count COPIES, order settings T and S.
  void SetJob(uint16_t pages, uint16_t copies, uint16_t t = 0, uint16_t s = 1) {
    // Only the count is set; no page entries are filled in.
    g_send_state.pages.count = pages;
    g_send_state.settings.copy_count = copies;
    g_send_state.settings.t = t;
    g_send_state.settings.s = s;
  }

  // Runs ChooseSends on the request that COPIES and OPTIONS make.
  int Choose(const char* copies, const char* options) {
    SendRequest request;
    ReadFilterRequest(copies, options, &request);
    return ChooseSends(request, &g_send_state, &choices, &pages, &error);
  }

  // Valid only after a choice with a page selection: choices.pages is null when the whole job goes
  // out.
  std::vector<uint16_t> Selected() const {
    return std::vector<uint16_t>(choices.pages, choices.pages + choices.page_count);
  }

  SendChoices choices;
  // Kept in the fixture, not local to Choose, so the storage handed to ChooseSends lasts as long
  // as choices does.
  std::vector<uint16_t> pages;
  std::string error;
};

struct SelectionCase {
  const char* options;
  uint16_t pages;
  std::vector<uint16_t> selected;  // entries of the page table
};

// Page numbers count from 1 and entries from 0. With six pages, "3-5,1,4" covers pages 1, 3, 4 and
// 5, with 4 named twice but taken once, giving entries 0, 2, 3, 4. Parts past the last page are
// dropped as long as something remains: "2,9-12" of three pages leaves entry 1.
TEST_F(ChooseSendsTest, PageRangesBecomeOneAscendingSetOfEntries) {
  const SelectionCase cases[] = {
      {"page-ranges=3-5,1,4", 6, {0, 2, 3, 4}},
      {"page-ranges=1-3,7", 10, {0, 1, 2, 6}},
      {"page-ranges=2,9-12", 3, {1}},
      {"page-ranges=2-", 4, {1, 2, 3}},
      {"page-ranges=-2,2-2147483647", 3, {0, 1, 2}},
      {"page-ranges=5000", 5000, {4999}},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.options);
    SetJob(c.pages, 1);
    ASSERT_EQ(Choose("1", c.options), 1) << error;
    ASSERT_NE(choices.pages, nullptr);
    EXPECT_EQ(Selected(), c.selected);
  }
}

TEST_F(ChooseSendsTest, RangesThatSelectNoPageAreRefused) {
  SetJob(3, 1);
  EXPECT_EQ(Choose("1", "page-ranges=4-9,12"), 0);
  EXPECT_EQ(error, "The page ranges select none of the job's 3 pages.");
}

TEST_F(ChooseSendsTest, WithoutOptionsTheJobsOwnChoicesStand) {
  SetJob(2, 3, 7, 2);
  ASSERT_EQ(Choose("1", ""), 1);
  EXPECT_EQ(choices.copies, 3);
  EXPECT_EQ(choices.t, 7);
  EXPECT_EQ(choices.s, 2);
  EXPECT_EQ(choices.pages, nullptr);
  EXPECT_EQ(choices.pass_through_copies, 1);
}

struct CopiesCase {
  uint16_t own;
  const char* copies;
  int chosen;  // -1: refused
};

// The limit applies to the product: 255 x 257 is exactly 65535 and passes, 255 x 258 is 65790 and
// is refused. 2 x 32768 is 65536, which would wrap to 0 in 16 bits, so the check has to come
// before narrowing. A job with 0 copies stays at 0 whatever COPIES says.
TEST_F(ChooseSendsTest, CopiesAreTheJobsOwnTimesCopiesUpTo65535) {
  const CopiesCase cases[] = {
      {1, "2", 2},         {3, "2", 6},           {0, "3", 0},          {0, "4294967295", 0},
      {65535, "1", 65535}, {255, "257", 65535},   {255, "258", -1},     {2, "32768", -1},
      {1, "65536", -1},    {1, "4294967295", -1}, {65535, "65535", -1},
  };
  for (const CopiesCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + " x " + c.copies);
    SetJob(2, c.own);
    // Keeps a message from an earlier refused case from satisfying this one's search.
    error.clear();
    int chosen = Choose(c.copies, "");
    if (c.chosen < 0) {
      EXPECT_EQ(chosen, 0);
      EXPECT_NE(error.find("more than the 65535 that can be printed"), std::string::npos) << error;
    } else {
      EXPECT_EQ(chosen, 1) << error;
      EXPECT_EQ(choices.copies, c.chosen);
    }
  }
}

struct OrderCase {
  uint16_t t;
  uint16_t s;
  const char* options;
  uint16_t chosen_t;
  uint16_t chosen_s;
};

// An option that already agrees with the job leaves its value alone: s of 2 survives
// collate=false, and t of 5 survives outputorder=normal. Otherwise the value becomes 0 or 1, so
// collate=true turns s of 2 into 1 and outputorder=reverse turns t of 5 into 1.
TEST_F(ChooseSendsTest, CollateAndOutputOrderSetSAndT) {
  const OrderCase cases[] = {
      {0, 1, "collate=false", 0, 0},       {0, 0, "collate=true", 0, 1},
      {0, 2, "collate=false", 0, 2},       {0, 2, "collate=true", 0, 1},
      {0, 1, "collate=true", 0, 1},        {0, 1, "outputorder=reverse", 1, 1},
      {1, 1, "outputorder=normal", 0, 1},  {5, 0, "outputorder=normal", 5, 0},
      {5, 0, "outputorder=reverse", 1, 0}, {0, 1, "collate=false outputorder=reverse", 1, 0},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.t) + "/" + std::to_string(c.s) + " " + c.options);
    SetJob(2, 2, c.t, c.s);
    ASSERT_EQ(Choose("1", c.options), 1);
    EXPECT_EQ(choices.t, c.chosen_t);
    EXPECT_EQ(choices.s, c.chosen_s);
    EXPECT_EQ(choices.copies, 2);
  }
}

// The job's own count of 2 is not multiplied in: COPIES alone gives 3. Page range 9 lies outside
// the three pages, yet the request is accepted because ranges are not applied to such a job.
TEST_F(ChooseSendsTest, APassThroughJobGoesOutWholeCopiesTimes) {
  SetJob(3, 2, 1, 0x0101);
  ASSERT_EQ(Choose("3", "collate=false outputorder=normal page-ranges=9"), 1) << error;
  EXPECT_EQ(choices.pass_through_copies, 3);
  EXPECT_EQ(choices.t, 1);
  EXPECT_EQ(choices.s, 0x0101);
  EXPECT_EQ(choices.pages, nullptr);

  // The 65535 limit still holds here, but on COPIES alone, so the message names no copy count of
  // the job.
  EXPECT_EQ(Choose("65536", ""), 0);
  EXPECT_EQ(error, "65536 copies are more than the 65535 that can be printed.");
}

}  // namespace
