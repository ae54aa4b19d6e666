// SPDX-License-Identifier: Apache-2.0
#include "sender/page_sequencer.h"

#include <gtest/gtest.h>

#include <vector>

#include "sender/block_buffer.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

using Writes = std::vector<Bytes>;

// Records that the sequencer makes, as the printer must receive them.
const Bytes kGroupOpen = {0x1B, 0x01, 0x00, 'C'};
const Bytes kGroupClose = {0x1B, 0x01, 0x00, 'D'};
const Bytes kPageOpen = {0x1B, 0x01, 0x00, 'p'};
// The length 5 counts the letter and four payload bytes, though only the head stands here: the
// payload follows as a write of its own.
const Bytes kGHead = {0x1B, 0x05, 0x00, 'g'};

// One page of a test job: its settings, its g and its data records as they
// stand in the spool file.
struct TestPage {
  // Initialized in the order j, a, b, k, l, M, m, which is also the order of the records in a
  // setup block.
  PageSettingValues settings;
  // Zero means that the page has no g: MakeJob then puts no g record in the file, and none is
  // expected at the printer.
  uint32_t g = 0;
  Bytes data;
};

// Three pages whose settings differ from one page to the next in some
// settings and not in others.
const TestPage kPage0 = {{8, 0x0102, 0x0304, 20, 128, 0, 1},
                         0,
                         {0x1B, 0x03, 0x00, 'h', 0xA0, 0xA1, 0x1B, 0x01, 0x00, 'f'}};
// Against page 0 this changes j, b and M and keeps a, k, l and m; page 2 then changes exactly
// those four and keeps the other three. Between them the two steps make each setting both change
// and stay.
const TestPage kPage1 = {{9, 0x0102, 0x0305, 20, 128, 1, 1},
                         0x00010000,
                         {0x1B, 0x04, 0x00, 'q', 0xB0, 0xB1, 0xB2, 0x1B, 0x02, 0x00, 'f', 0xB3}};
const TestPage kPage2 = {{9, 0x0A0B, 0x0305, 21, 127, 1, 2},
                         0x12345678,
                         {0x1B, 0x02, 0x00, 'h', 0xC0, 0x1B, 0x01, 0x00, 'f'}};

// All seven settings in a single write of 37 bytes: five byte records of 5 bytes and two word
// records of 6. Words go low byte first, so a = 0x0102 stands as 02 01.
const Bytes kSetup0 = {0x1B, 0x02, 0x00, 'j',  0x08, 0x1B, 0x03, 0x00, 'a',  0x02, 0x01, 0x1B, 0x03,
                       0x00, 'b',  0x04, 0x03, 0x1B, 0x02, 0x00, 'k',  0x14, 0x1B, 0x02, 0x00, 'l',
                       0x80, 0x1B, 0x02, 0x00, 'M',  0x00, 0x1B, 0x02, 0x00, 'm',  0x01};
const Bytes kSetup2 = {0x1B, 0x02, 0x00, 'j',  0x09, 0x1B, 0x03, 0x00, 'a',  0x0B, 0x0A, 0x1B, 0x03,
                       0x00, 'b',  0x05, 0x03, 0x1B, 0x02, 0x00, 'k',  0x15, 0x1B, 0x02, 0x00, 'l',
                       0x7F, 0x1B, 0x02, 0x00, 'M',  0x01, 0x1B, 0x02, 0x00, 'm',  0x02};

// Change records, each one write, carrying the values of the page sent next.
const Writes kChanges1After0 = {{0x1B, 0x02, 0x00, 'j', 0x09},
                                {0x1B, 0x03, 0x00, 'b', 0x05, 0x03},
                                {0x1B, 0x02, 0x00, 'M', 0x01}};
const Writes kChanges2After1 = {{0x1B, 0x03, 0x00, 'a', 0x0B, 0x0A},
                                {0x1B, 0x02, 0x00, 'k', 0x15},
                                {0x1B, 0x02, 0x00, 'l', 0x7F},
                                {0x1B, 0x02, 0x00, 'm', 0x02}};
const Writes kChanges1After2 = {{0x1B, 0x03, 0x00, 'a', 0x02, 0x01},
                                {0x1B, 0x02, 0x00, 'k', 0x14},
                                {0x1B, 0x02, 0x00, 'l', 0x80},
                                {0x1B, 0x02, 0x00, 'm', 0x01}};
const Writes kChanges0After1 = {{0x1B, 0x02, 0x00, 'j', 0x08},
                                {0x1B, 0x03, 0x00, 'b', 0x04, 0x03},
                                {0x1B, 0x02, 0x00, 'M', 0x00}};
const Writes kChanges2After0 = {
    {0x1B, 0x02, 0x00, 'j', 0x09},       {0x1B, 0x03, 0x00, 'a', 0x0B, 0x0A},
    {0x1B, 0x03, 0x00, 'b', 0x05, 0x03}, {0x1B, 0x02, 0x00, 'k', 0x15},
    {0x1B, 0x02, 0x00, 'l', 0x7F},       {0x1B, 0x02, 0x00, 'M', 0x01},
    {0x1B, 0x02, 0x00, 'm', 0x02}};
const Writes kChanges0After2 = {
    {0x1B, 0x02, 0x00, 'j', 0x08},       {0x1B, 0x03, 0x00, 'a', 0x02, 0x01},
    {0x1B, 0x03, 0x00, 'b', 0x04, 0x03}, {0x1B, 0x02, 0x00, 'k', 0x14},
    {0x1B, 0x02, 0x00, 'l', 0x80},       {0x1B, 0x02, 0x00, 'M', 0x00},
    {0x1B, 0x02, 0x00, 'm', 0x01}};

// Each page as sent: p, its g record when it has one, its data.
const Writes kSend0 = {kPageOpen, kPage0.data};
// The payload is g low byte first: 0x00010000 becomes 00 00 01 00.
const Writes kSend1 = {kPageOpen, kGHead, {0x00, 0x00, 0x01, 0x00}, kPage1.data};
const Writes kSend2 = {kPageOpen, kGHead, {0x78, 0x56, 0x34, 0x12}, kPage2.data};

// Joins the parts into one flat list and keeps the bounds of each write, since the tests compare
// writes one by one and not just the total bytes.
Writes Cat(std::initializer_list<Writes> parts) {
  Writes all;
  for (const Writes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class PageSequencerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override {
    // The file is still null when MakeJob never ran or failed to open one.
    if (file != nullptr) CloseSpoolFile(file);
    ResetProcessState();
  }

  // Writes a spool file with a prefix, a job header, PAGES and a trailer,
  // locates its sections and fills the page table with the pages' settings
  // and data ranges.
  void MakeJob(const std::vector<TestPage>& pages) {
    SpoolBuilder job;
    job.Prefix("PREFIX").JobStart().Byte('c', 1).Word('t', 0).Word('s', 0);
    EmptyPageTable(&g_send_state.pages);
    for (const TestPage& page : pages) {
      job.PageSettings(page.settings);
      if (page.g != 0) job.Long('g', page.g);
      PageRecord& entry = g_send_state.pages.pages[g_send_state.pages.count++];
      entry.j = page.settings.j;
      entry.a = page.settings.a;
      entry.b = page.settings.b;
      entry.k = page.settings.k;
      entry.l = page.settings.l;
      entry.M = page.settings.M;
      entry.m = page.settings.m;
      entry.g = page.g;
      entry.data_start = job.BodyOffset();
      job.Raw(page.data);
      entry.data_end = job.BodyOffset();
    }
    job.EndOfJob().Raw("TRAILER");
    OpenJob(job.bytes);
  }

  void OpenJob(const Bytes& bytes) {
    file = OpenSpoolBytes(dir, bytes);
    ASSERT_NE(file, nullptr);
    StatusCode located = 0;
    ASSERT_EQ(LocateSections(file, &sections, &g_send_state, &located), 1);
  }

  void SetJob(uint16_t t, uint16_t s, uint16_t copies) {
    g_send_state.settings.t = t;
    g_send_state.settings.s = s;
    g_send_state.settings.copy_count = copies;
  }

  // Runs WritePages on a fresh recording printer with a document started,
  // with CHOICES or else the job's own.
  int Send(RecordingPrinter* rec, StatusCode* status, const SendChoices* choices = nullptr) {
    PrinterChannel printer = OpenRecordingPrinter(rec);
    SpoolerDocInfo info = {nullptr, "", "RAW", nullptr};
    EXPECT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
    int result = WritePages(file, &sections, &printer,
                            choices != nullptr ? *choices : JobSendChoices(&g_send_state),
                            &g_send_state, status);
    SpoolerClosePrinter(printer);
    return result;
  }

  TempDir dir;
  SpoolFile* file = nullptr;
  SpoolSections sections;
};

struct OrderCase {
  uint16_t t;
  uint16_t s;
  PageOrder order;
};

// Only a t of exactly 1 reverses and only an s of exactly 1 collates; other values count as 0
// does. The 0x0101 rows show that the whole word is compared: its low byte is 1, yet it selects
// nothing.
TEST(SelectPageOrderTest, ComparesBothSettingsWithExactlyOne) {
  const OrderCase cases[] = {
      {0, 0, PageOrder::kForwardUncollated},
      {0, 1, PageOrder::kForwardCollated},
      {1, 0, PageOrder::kReverseUncollated},
      {1, 1, PageOrder::kReverseCollated},
      {2, 2, PageOrder::kForwardUncollated},
      {2, 1, PageOrder::kForwardCollated},
      {1, 2, PageOrder::kReverseUncollated},
      {0x0101, 0x0001, PageOrder::kForwardCollated},
      {0x0001, 0x0101, PageOrder::kReverseUncollated},
      {0xFFFF, 0xFFFF, PageOrder::kForwardUncollated},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(SelectPageOrder(c.t, c.s), c.order) << "t=" << c.t << " s=" << c.s;
  }
}

struct WholeJobCase {
  const char* name;
  uint16_t t;
  uint16_t s;
  Writes expected;
};

// Uncollated, the copies of a page follow each other inside one group, with change records only
// between different pages, which gives 30 writes. Collated, the whole group is repeated, 20 writes
// per pass and 40 in all. Each pass opens with a full setup block, so no change records lead from
// the last page back to the first.
TEST_F(PageSequencerTest, ThreePagesTwoCopiesInEachOrder) {
  const Writes forward_pass = Cat({{kSetup0, kGroupOpen},
                                   kSend0,
                                   kChanges1After0,
                                   kSend1,
                                   kChanges2After1,
                                   kSend2,
                                   {kGroupClose}});
  const Writes reverse_pass = Cat({{kSetup2, kGroupOpen},
                                   kSend2,
                                   kChanges1After2,
                                   kSend1,
                                   kChanges0After1,
                                   kSend0,
                                   {kGroupClose}});
  const WholeJobCase cases[] = {
      {"forward uncollated", 0, 0,
       Cat({{kSetup0, kGroupOpen},
            kSend0,
            kSend0,
            kChanges1After0,
            kSend1,
            kSend1,
            kChanges2After1,
            kSend2,
            kSend2,
            {kGroupClose}})},
      {"forward collated", 0, 1, Cat({forward_pass, forward_pass})},
      {"reverse uncollated", 1, 0,
       Cat({{kSetup2, kGroupOpen},
            kSend2,
            kSend2,
            kChanges1After2,
            kSend1,
            kSend1,
            kChanges0After1,
            kSend0,
            kSend0,
            {kGroupClose}})},
      {"reverse collated", 1, 1, Cat({reverse_pass, reverse_pass})},
  };
  // One spool file serves all four runs, so each run has to find its page data by position and
  // cannot rely on where the run before left the file.
  MakeJob({kPage0, kPage1, kPage2});
  for (const WholeJobCase& c : cases) {
    SetJob(c.t, c.s, 2);
    RecordingPrinter rec;
    // A value preset here and checked after the run shows that success leaves the caller's status
    // untouched.
    StatusCode status = 77;
    EXPECT_EQ(Send(&rec, &status), 1) << c.name;
    EXPECT_EQ(status, 77) << c.name;
    EXPECT_EQ(rec.writes, c.expected) << c.name;
  }
}

std::vector<uint32_t> g_pages_sent;

void RecordPageSent(void*, uint32_t number) { g_pages_sent.push_back(number); }

TEST_F(PageSequencerTest, EachPageSentWholeIsToldWithItsNumberInSendingOrder) {
  struct {
    uint16_t t;
    uint16_t s;
    std::vector<uint32_t> expected;
  } const cases[] = {
      {0, 0, {1, 1, 2, 2, 3, 3}},
      {0, 1, {1, 2, 3, 1, 2, 3}},
      {1, 0, {3, 3, 2, 2, 1, 1}},
      {1, 1, {3, 2, 1, 3, 2, 1}},
  };
  MakeJob({kPage0, kPage1, kPage2});
  g_send_state.send_watch.page_sent = RecordPageSent;
  for (const auto& c : cases) {
    SetJob(c.t, c.s, 2);
    g_pages_sent.clear();
    RecordingPrinter rec;
    StatusCode status = 0;
    EXPECT_EQ(Send(&rec, &status), 1);
    EXPECT_EQ(g_pages_sent, c.expected) << "t=" << c.t << " s=" << c.s;
  }

  // A page whose data is refused is not told; those before it are.
  SetJob(0, 1, 1);
  RecordingPrinter whole;
  StatusCode status = 0;
  ASSERT_EQ(Send(&whole, &status), 1);
  RecordingPrinter rec;
  rec.fail_write = static_cast<int>(whole.writes.size()) - 2;  // the last page's data
  g_pages_sent.clear();
  EXPECT_EQ(Send(&rec, &status), 0);
  EXPECT_EQ(g_pages_sent, (std::vector<uint32_t>{1, 2}));
  g_send_state.send_watch.page_sent = nullptr;
}

// With one page and one copy there is nothing to reverse or repeat, so all four orders must give
// the same seven writes. The settings differ from each other, so two records swapped in the setup
// block would show.
TEST_F(PageSequencerTest, OnePageOneCopyIsTheSameInEveryOrder) {
  const TestPage page = {
      {1, 0xFFFF, 0x8000, 2, 3, 4, 5}, 65536, {0x1B, 0x02, 0x00, 'h', 0x55, 0x1B, 0x01, 0x00, 'f'}};
  const Bytes setup = {0x1B, 0x02, 0x00, 'j',  0x01, 0x1B, 0x03, 0x00, 'a',  0xFF, 0xFF, 0x1B, 0x03,
                       0x00, 'b',  0x00, 0x80, 0x1B, 0x02, 0x00, 'k',  0x02, 0x1B, 0x02, 0x00, 'l',
                       0x03, 0x1B, 0x02, 0x00, 'M',  0x04, 0x1B, 0x02, 0x00, 'm',  0x05};
  const Writes expected = {setup,     kGroupOpen, kPageOpen, kGHead, {0x00, 0x00, 0x01, 0x00},
                           page.data, kGroupClose};
  MakeJob({page});
  for (uint16_t t : {0, 1}) {
    for (uint16_t s : {0, 1}) {
      SetJob(t, s, 1);
      RecordingPrinter rec;
      StatusCode status = 0;
      EXPECT_EQ(Send(&rec, &status), 1);
      EXPECT_EQ(rec.writes, expected) << "t=" << t << " s=" << s;
    }
  }
}

// Uncollated, the group is opened and closed once around the copies, so its records go out even
// when there are none. Collated, each copy is a group of its own, and zero copies send nothing at
// all.
TEST_F(PageSequencerTest, CopyCountZeroLeavesOnlyTheUncollatedGroupRecords) {
  const WholeJobCase cases[] = {
      {"forward uncollated", 0, 0, {kSetup0, kGroupOpen, kGroupClose}},
      {"forward collated", 0, 1, {}},
      {"reverse uncollated", 1, 0, {kSetup2, kGroupOpen, kGroupClose}},
      {"reverse collated", 1, 1, {}},
  };
  MakeJob({kPage0, kPage1, kPage2});
  for (const WholeJobCase& c : cases) {
    SetJob(c.t, c.s, 0);
    RecordingPrinter rec;
    StatusCode status = 77;
    EXPECT_EQ(Send(&rec, &status), 1) << c.name;
    EXPECT_EQ(status, 77) << c.name;
    EXPECT_EQ(rec.writes, c.expected) << c.name;
  }
}

// The second page has the same seven settings and other data, so its first p follows the last copy
// of page 0 directly. The job makes 15 writes: two to open, six for each page and one to close.
TEST_F(PageSequencerTest, EqualSettingsSendNoChangeRecord) {
  TestPage twin = kPage0;
  twin.data = {0x1B, 0x02, 0x00, 'h', 0xEE, 0x1B, 0x01, 0x00, 'f'};
  MakeJob({kPage0, twin});
  SetJob(0, 0, 3);
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Send(&rec, &status), 1);
  const Writes send_twin = {kPageOpen, twin.data};
  EXPECT_EQ(rec.writes, Cat({{kSetup0, kGroupOpen},
                             kSend0,
                             kSend0,
                             kSend0,
                             send_twin,
                             send_twin,
                             send_twin,
                             {kGroupClose}}));
}

// The pages differ only in j, 1 and then 2. Page 2 opens the group, so the change record must
// carry 1, the value of the page that follows, and not that of the page just sent.
TEST_F(PageSequencerTest, ReverseCollatedChangeCarriesTheValueOfThePageSentNext) {
  TestPage first = {{1, 0, 0, 20, 128, 0, 1}, 0, {0x1B, 0x02, 0x00, 'h', 0x10}};
  TestPage second = {{2, 0, 0, 20, 128, 0, 1}, 0, {0x1B, 0x02, 0x00, 'h', 0x20}};
  MakeJob({first, second});
  SetJob(1, 1, 1);
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Send(&rec, &status), 1);
  const Bytes setup_second = {0x1B, 0x02, 0x00, 'j',  0x02, 0x1B, 0x03, 0x00, 'a',  0x00,
                              0x00, 0x1B, 0x03, 0x00, 'b',  0x00, 0x00, 0x1B, 0x02, 0x00,
                              'k',  0x14, 0x1B, 0x02, 0x00, 'l',  0x80, 0x1B, 0x02, 0x00,
                              'M',  0x00, 0x1B, 0x02, 0x00, 'm',  0x01};
  EXPECT_EQ(rec.writes, (Writes{setup_second,
                                kGroupOpen,
                                kPageOpen,
                                second.data,
                                {0x1B, 0x02, 0x00, 'j', 0x01},
                                kPageOpen,
                                first.data,
                                kGroupClose}));
}

struct ChoicesCase {
  const char* name;
  uint16_t t;
  uint16_t s;
  uint16_t copies;
  std::vector<uint16_t> pages;
  Writes expected;
};

TEST_F(PageSequencerTest, ChoicesSetOrderCopiesAndPagesWhateverTheJobSays) {
  // The job itself asks for one copy, forward uncollated; the choices alone
  // decide. Leaving out entry 1, whose settings differ from both its
  // neighbours, makes the change records run between entries 0 and 2.
  const ChoicesCase cases[] = {
      {"two copies reverse collated",
       1,
       1,
       2,
       {},
       Cat({{kSetup2, kGroupOpen},
            kSend2,
            kChanges1After2,
            kSend1,
            kChanges0After1,
            kSend0,
            {kGroupClose},
            {kSetup2, kGroupOpen},
            kSend2,
            kChanges1After2,
            kSend1,
            kChanges0After1,
            kSend0,
            {kGroupClose}})},
      {"entries 0 and 2, forward collated",
       0,
       1,
       2,
       {0, 2},
       Cat({{kSetup0, kGroupOpen},
            kSend0,
            kChanges2After0,
            kSend2,
            {kGroupClose},
            {kSetup0, kGroupOpen},
            kSend0,
            kChanges2After0,
            kSend2,
            {kGroupClose}})},
      {"entries 0 and 2, reverse uncollated",
       1,
       0,
       2,
       {0, 2},
       Cat({{kSetup2, kGroupOpen},
            kSend2,
            kSend2,
            kChanges0After2,
            kSend0,
            kSend0,
            {kGroupClose}})},
      {"entry 1 alone opens its group with its own settings",
       0,
       0,
       1,
       {1},
       Cat({{{0x1B, 0x02, 0x00, 'j',  0x09, 0x1B, 0x03, 0x00, 'a',  0x02, 0x01, 0x1B, 0x03,
              0x00, 'b',  0x05, 0x03, 0x1B, 0x02, 0x00, 'k',  0x14, 0x1B, 0x02, 0x00, 'l',
              0x80, 0x1B, 0x02, 0x00, 'M',  0x01, 0x1B, 0x02, 0x00, 'm',  0x01},
             kGroupOpen},
            kSend1,
            {kGroupClose}})},
  };
  MakeJob({kPage0, kPage1, kPage2});
  SetJob(0, 0, 1);
  for (const ChoicesCase& c : cases) {
    SendChoices choices;
    choices.t = c.t;
    choices.s = c.s;
    choices.copies = c.copies;
    if (!c.pages.empty()) {
      choices.pages = c.pages.data();
      choices.page_count = static_cast<uint16_t>(c.pages.size());
    }
    RecordingPrinter rec;
    StatusCode status = 77;
    EXPECT_EQ(Send(&rec, &status, &choices), 1) << c.name;
    EXPECT_EQ(status, 77) << c.name;
    EXPECT_EQ(rec.writes, c.expected) << c.name;
  }
}

TEST_F(PageSequencerTest, ASelectionOutsideTheTableSendsNothing) {
  const std::vector<std::vector<uint16_t>> selections = {{0, 3}, {2, 1}, {1, 1}, {kMaxPages}};
  MakeJob({kPage0, kPage1, kPage2});
  for (const std::vector<uint16_t>& pages : selections) {
    SendChoices choices;
    choices.pages = pages.data();
    choices.page_count = static_cast<uint16_t>(pages.size());
    RecordingPrinter rec;
    StatusCode status = 0;
    EXPECT_EQ(Send(&rec, &status, &choices), 0) << pages.back();
    EXPECT_EQ(status, kStatusPrinter);
    EXPECT_EQ(rec.write_calls, 0);
  }

  // An empty selection has no first page to open a group with.
  SendChoices none;
  const uint16_t unused = 0;
  none.pages = &unused;
  none.page_count = 0;
  RecordingPrinter rec;
  StatusCode status = 77;
  EXPECT_EQ(Send(&rec, &status, &none), 1);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(rec.write_calls, 0);
}

struct LargePageCase {
  uint32_t payload;  // bytes of the page's one data record after its head
  std::vector<size_t> data_writes;
};

TEST_F(PageSequencerTest, LargePageDataGoesInBlocksOfHalfAMebibyte) {
  // A data record of P payload bytes occupies P + 4 bytes.
  const LargePageCase cases[] = {
      {524284, {524288}},
      {524285, {524288, 1}},
      {1048573, {524288, 524288, 1}},
  };
  for (const LargePageCase& c : cases) {
    SCOPED_TRACE(c.payload);
    if (file != nullptr) CloseSpoolFile(file);
    file = nullptr;
    SpoolBuilder data;
    data.Data('h', c.payload);
    TestPage page = {{}, 0, data.bytes};
    MakeJob({page});
    SetJob(0, 0, 1);
    RecordingPrinter rec;
    StatusCode status = 0;
    ASSERT_EQ(Send(&rec, &status), 1);
    ASSERT_EQ(rec.writes.size(), 4 + c.data_writes.size());
    std::vector<size_t> sizes = WriteSizes(rec);
    EXPECT_EQ(std::vector<size_t>(sizes.begin() + 3, sizes.end() - 1), c.data_writes);
    Bytes sent;
    for (size_t i = 3; i + 1 < rec.writes.size(); i++) {
      sent.insert(sent.end(), rec.writes[i].begin(), rec.writes[i].end());
    }
    EXPECT_EQ(sent, page.data);
    EXPECT_EQ(rec.writes.back(), kGroupClose);
    EXPECT_EQ(g_send_state.block_buffer.block, nullptr);
  }
}

TEST_F(PageSequencerTest, AFailedWriteEndsThePagesWithStatus10) {
  // Every write of the job fails in turn: the setup block, C, p, the g
  // head and payload, the change records, the data (the last piece of each
  // page included) and D. Nothing after the failed write is tried.
  MakeJob({kPage0, kPage1, kPage2});
  // Two collated copies make 40 writes, so the failures also reach the second pass, whose setup
  // block is write 20.
  SetJob(0, 1, 2);
  RecordingPrinter whole;
  StatusCode status = 0;
  ASSERT_EQ(Send(&whole, &status), 1);
  for (int failing = 0; failing < static_cast<int>(whole.writes.size()); failing++) {
    RecordingPrinter rec;
    rec.fail_write = failing;
    status = 0;
    EXPECT_EQ(Send(&rec, &status), 0) << failing;
    EXPECT_EQ(status, kStatusPrinter) << failing;
    EXPECT_EQ(rec.writes, Writes(whole.writes.begin(), whole.writes.begin() + failing)) << failing;
    // The refused write counts as a call but is not among the recorded writes, hence one call more
    // than the writes kept.
    EXPECT_EQ(rec.write_calls, failing + 1);
  }
}

struct FileFaultCase {
  const char* name;
  int fail_read;
  int fail_seek;
  size_t writes_before;  // writes that reached the printer before the failure
};

TEST_F(PageSequencerTest, AFailedReadOrMoveOfPageDataEndsThePagesWithStatus10) {
  // Forward uncollated, one copy: setup, C, p, data 0, 3 changes, p, g head,
  // g payload, data 1, ...
  const FileFaultCase cases[] = {
      {"read of page 0", 0, -1, 3},
      {"read of page 1", 1, -1, 10},
      {"move to page 0", -1, 0, 3},
      {"move to page 1", -1, 1, 10},
  };
  MakeJob({kPage0, kPage1, kPage2});
  SetJob(0, 0, 1);
  RecordingPrinter whole;
  StatusCode status = 0;
  ASSERT_EQ(Send(&whole, &status), 1);
  for (const FileFaultCase& c : cases) {
    g_spool_file_faults = SpoolFileFaults{};
    g_spool_file_faults.armed = true;
    g_spool_file_faults.fail_read = c.fail_read;
    g_spool_file_faults.fail_seek = c.fail_seek;
    RecordingPrinter rec;
    status = 0;
    EXPECT_EQ(Send(&rec, &status), 0) << c.name;
    EXPECT_EQ(status, kStatusPrinter) << c.name;
    EXPECT_EQ(rec.writes, Writes(whole.writes.begin(), whole.writes.begin() + c.writes_before))
        << c.name;
    EXPECT_EQ(g_send_state.block_buffer.block, nullptr) << c.name;
  }
}

TEST_F(PageSequencerTest, AFailedFullBlockStaysInTheBlockBuffer) {
  SpoolBuilder data;
  data.Data('h', 1048573);  // two full blocks and one byte
  const TestPage page = {{}, 0, data.bytes};
  MakeJob({page});
  SetJob(0, 0, 1);
  const Bytes first_block(data.bytes.begin(), data.bytes.begin() + 524288);

  // The second full block cannot be written: the first one is sent.
  RecordingPrinter rec;
  rec.fail_write = 4;
  StatusCode status = 0;
  EXPECT_EQ(Send(&rec, &status), 0);
  EXPECT_EQ(status, kStatusPrinter);
  ASSERT_EQ(rec.writes.size(), 4u);
  EXPECT_EQ(rec.writes[3], first_block);
  EXPECT_NE(g_send_state.block_buffer.block, nullptr);
  ReleaseBlockBuffer(&g_send_state);

  // The first full block cannot be read: nothing of the data is sent.
  g_spool_file_faults.armed = true;
  g_spool_file_faults.fail_read = 0;
  RecordingPrinter unread;
  status = 0;
  EXPECT_EQ(Send(&unread, &status), 0);
  EXPECT_EQ(status, kStatusPrinter);
  EXPECT_EQ(WriteSizes(unread), (std::vector<size_t>{37, 4, 4}));
  EXPECT_NE(g_send_state.block_buffer.block, nullptr);
}

TEST_F(PageSequencerTest, ABackwardsDataRangeSendsNothing) {
  MakeJob({kPage0, kPage1, kPage2});
  g_send_state.pages.pages[2].data_end = g_send_state.pages.pages[2].data_start - 1;
  for (uint16_t copies : {0, 1}) {
    SetJob(0, 1, copies);
    RecordingPrinter rec;
    StatusCode status = 0;
    EXPECT_EQ(Send(&rec, &status), 0);
    EXPECT_EQ(status, kStatusPrinter);
    EXPECT_EQ(rec.write_calls, 0);
  }
}

TEST_F(PageSequencerTest, AnEmptyDataRangeSendsAZeroByteWrite) {
  MakeJob({kPage0});
  g_send_state.pages.pages[0].data_end = g_send_state.pages.pages[0].data_start;
  SetJob(0, 0, 1);
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Send(&rec, &status), 1);
  EXPECT_EQ(rec.writes, (Writes{kSetup0, kGroupOpen, kPageOpen, {}, kGroupClose}));
}

TEST_F(PageSequencerTest, ATableOutsideItsBoundsSendsNothing) {
  MakeJob({kPage0});
  SetJob(1, 0, 1);

  // No pages: no first page to open a group with, and nothing to send.
  g_send_state.pages.count = 0;
  RecordingPrinter empty;
  StatusCode status = 77;
  EXPECT_EQ(Send(&empty, &status), 1);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(empty.write_calls, 0);

  // More pages than the table holds.
  g_send_state.pages.count = kMaxPages + 1;
  RecordingPrinter over;
  EXPECT_EQ(Send(&over, &status), 0);
  EXPECT_EQ(status, kStatusPrinter);
  EXPECT_EQ(over.write_calls, 0);
}

// 65535 is the largest value of the 16-bit count; a 16-bit counter tested with "<=" would wrap to
// 0 and never finish. Each copy is p and data, so the job makes 2 + 131070 + 1 = 131073 writes.
TEST_F(PageSequencerTest, TheLargestCopyCountEnds) {
  const TestPage page = {{}, 0, {0x1B, 0x01, 0x00, 'f'}};
  MakeJob({page});
  SetJob(0, 0, 0xFFFF);
  RecordingPrinter rec;
  StatusCode status = 0;
  ASSERT_EQ(Send(&rec, &status), 1);
  EXPECT_EQ(rec.writes.size(), 2u + 2u * 0xFFFF + 1u);
  EXPECT_EQ(rec.writes.back(), kGroupClose);
}

}  // namespace
