// SPDX-License-Identifier: Apache-2.0
#include "stream/job_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/record_reader.h"
#include "testing/test_support.h"

namespace {

// The parser sets status 3 or 6 and nothing else of its own, so finding this value afterwards
// shows that a successful parse left *status alone.
constexpr StatusCode kUntouched = 0x5EED;
// A body start that the test takes from LocateSections.
constexpr uint32_t kLocate = 0xFFFFFFFE;

// Records of a job header, assembled by the builder.
Bytes Records(const SpoolBuilder& builder) { return builder.bytes; }

// A whole job: prefix, job-start marker, HEADER, one page, end-of-job
// marker and trailer.
Bytes JobWithHeader(const Bytes& header) {
  SpoolBuilder job;
  // The h record ends the header, so even an empty HEADER gives a job that parses. The prefix
  // moves the body away from file offset 0, which makes a mix-up of file and body offsets visible.
  job.Prefix("PJL").JobStart().Raw(header).Data('h', 4).End().EndOfJob().Raw("trailer");
  return job.bytes;
}

struct ParseOutcome {
  // Neither of the parser's results, so an outcome returned early because the file did not open
  // fails the callers' checks for 0 or 1.
  int result = -1;
  StatusCode status = kUntouched;
  uint32_t body_position = 0;  // the file position afterwards, as a body offset
};

// Faults armed after the sections have been found; -1 arms none.
struct Faults {
  // Both indices count from zero after arming: fail_read 0 hits the parser's first read from the
  // file, fail_seek 1 its second seek.
  int fail_read = -1;
  int fail_seek = -1;
};

// Writes BYTES, finds the sections (or puts the body at BODY_START), arms
// FAULTS and parses the job header.
ParseOutcome ParseBytes(const TempDir& dir, const Bytes& bytes, uint32_t body_start = kLocate,
                        Faults faults = {}) {
  ParseOutcome outcome;
  SpoolFile* file = OpenSpoolBytes(dir, bytes);
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return outcome;
  SpoolSections sections = BodyAt(body_start);
  if (body_start == kLocate) {
    StatusCode located = kUntouched;
    EXPECT_EQ(LocateSections(file, &sections, &g_send_state, &located), 1);
  }
  g_spool_file_faults.armed = true;
  g_spool_file_faults.reads = 0;
  g_spool_file_faults.seeks = 0;
  g_spool_file_faults.fail_read = faults.fail_read;
  g_spool_file_faults.fail_seek = faults.fail_seek;
  outcome.result = ParseJobSettings(file, &sections, &g_send_state, &outcome.status);
  g_spool_file_faults.armed = false;
  outcome.body_position = SeekSpoolFile(file, 0, SeekOrigin::kCurrent) - sections.body_start;
  CloseSpoolFile(file);
  return outcome;
}

// Every field of A equals that of B; text buffers only where present.
void ExpectSameSettings(const JobSettings& a, const JobSettings& b) {
  // EXPECT lets one run show each field that differs. A field added to JobSettings needs its line
  // here too, or OtherLettersChangeNothing cannot notice a change to it.
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.t, b.t);
  EXPECT_EQ(a.s, b.s);
  EXPECT_EQ(a.o, b.o);
  EXPECT_EQ(a.copy_count, b.copy_count);
  EXPECT_EQ(a.copy_letter, b.copy_letter);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.u, b.u);
  EXPECT_EQ(a.v, b.v);
  EXPECT_EQ(a.F, b.F);
  EXPECT_EQ(a.K, b.K);
  EXPECT_EQ(a.L, b.L);
  EXPECT_EQ(a.G, b.G);
  EXPECT_EQ(a.G_present, b.G_present);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.w_present, b.w_present);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.x_present, b.x_present);
  EXPECT_EQ(a.B, b.B);
  EXPECT_EQ(a.B_present, b.B_present);
  EXPECT_EQ(a.R, b.R);
  EXPECT_EQ(a.R_present, b.R_present);
  EXPECT_EQ(a.A.present, b.A.present);
  EXPECT_EQ(a.H.present, b.H.present);
  EXPECT_EQ(a.I.present, b.I.present);
  EXPECT_EQ(a.N.present, b.N.present);
}

struct JobSettingsTest : ::testing::Test {
  // F, K, L and the G value outlive a parse, so without the reset a test's result could depend on
  // the tests run before it.
  void SetUp() override { ResetProcessState(); }
  TempDir dir;
};

TEST_F(JobSettingsTest, EmptyHeaderGivesTheStartValues) {
  SpoolBuilder job;
  job.Prefix("PJL").JobStart().Data('h', 4).End().EndOfJob();
  ParseOutcome outcome = ParseBytes(dir, job.bytes);

  ASSERT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.status, kUntouched);
  EXPECT_EQ(outcome.body_position, 3u);
  const JobSettings& settings = g_send_state.settings;
  EXPECT_EQ(settings.c, 1);
  EXPECT_EQ(settings.t, 0);
  EXPECT_EQ(settings.s, 0);
  EXPECT_EQ(settings.o, 1);
  EXPECT_EQ(settings.copy_count, 1);
  EXPECT_EQ(settings.copy_letter, 'o');
  EXPECT_EQ(settings.d, 1);
  EXPECT_EQ(settings.u, 0);
  EXPECT_EQ(settings.v, 0);
  EXPECT_EQ(settings.F, 0);  // a fresh process
  EXPECT_EQ(settings.K, 0);
  EXPECT_EQ(settings.L, 0);
  EXPECT_EQ(settings.G, 0);
  EXPECT_FALSE(settings.G_present);
  EXPECT_EQ(settings.w, 0);
  EXPECT_FALSE(settings.w_present);
  EXPECT_EQ(settings.x, 128);
  EXPECT_FALSE(settings.x_present);
  EXPECT_EQ(settings.B, 0);
  EXPECT_FALSE(settings.B_present);
  EXPECT_EQ(settings.R, 0);
  EXPECT_FALSE(settings.R_present);
  EXPECT_FALSE(settings.A.present);
  EXPECT_FALSE(settings.H.present);
  EXPECT_FALSE(settings.I.present);
  EXPECT_FALSE(settings.N.present);
}

TEST_F(JobSettingsTest, AQRecordAlsoEndsTheHeaderAndTheFileIsLeftAtBodyOffsetThree) {
  SpoolBuilder job;
  job.JobStart().Byte('c', 4).Data('q', 2).Byte('c', 9).End().EndOfJob();
  ParseOutcome outcome = ParseBytes(dir, job.bytes);
  ASSERT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.status, kUntouched);
  EXPECT_EQ(outcome.body_position, 3u);
  EXPECT_EQ(g_send_state.settings.c, 4);  // the c after the q belongs to no header
}

// One setting read from its record. Every case is followed by the sentinel
// record SENTINEL = 0x5A, which shows that the record was passed over whole.
struct SettingCase {
  const char* name;
  Bytes header;
  // Table rows name a plain function, so that byte and word fields share one column; the value is
  // widened to 32 bits for the comparison.
  uint32_t (*field)(const JobSettings&);
  uint32_t expected;
  bool (*present)(const JobSettings&);  // null where the setting has no flag
  // The rows that test v switch this to u, because a v sentinel would overwrite the very value
  // under test.
  uint8_t sentinel = 'v';
};

uint32_t FieldC(const JobSettings& s) { return s.c; }
uint32_t FieldT(const JobSettings& s) { return s.t; }
uint32_t FieldS(const JobSettings& s) { return s.s; }
uint32_t FieldD(const JobSettings& s) { return s.d; }
uint32_t FieldU(const JobSettings& s) { return s.u; }
uint32_t FieldV(const JobSettings& s) { return s.v; }
uint32_t FieldF(const JobSettings& s) { return s.F; }
uint32_t FieldK(const JobSettings& s) { return s.K; }
uint32_t FieldL(const JobSettings& s) { return s.L; }
uint32_t FieldG(const JobSettings& s) { return s.G; }
uint32_t FieldW(const JobSettings& s) { return s.w; }
uint32_t FieldX(const JobSettings& s) { return s.x; }
uint32_t FieldR(const JobSettings& s) { return s.R; }
uint32_t FieldB(const JobSettings& s) { return s.B; }
// Only settings with a present flag get such a function; rows for the other settings put null in
// that column.
bool PresentG(const JobSettings& s) { return s.G_present; }
bool PresentW(const JobSettings& s) { return s.w_present; }
bool PresentX(const JobSettings& s) { return s.x_present; }
bool PresentR(const JobSettings& s) { return s.R_present; }
bool PresentB(const JobSettings& s) { return s.B_present; }

TEST_F(JobSettingsTest, SettingRecordsWithTheirExpectedAndOtherLengths) {
  const SettingCase cases[] = {
      {"c read", Records(SpoolBuilder().Byte('c', 7)), FieldC, 7, nullptr},
      {"c L=1 gives 1", Records(SpoolBuilder().Byte('c', 7).RecordWithLength('c', 1, {})), FieldC,
       1, nullptr},
      {"c L=4 gives 1", Records(SpoolBuilder().Byte('c', 7).Record('c', {9, 9, 9})), FieldC, 1,
       nullptr},
      {"t read low byte first", Records(SpoolBuilder().Record('t', {0x01, 0x00})), FieldT, 1,
       nullptr},
      {"t L=2 gives 0", Records(SpoolBuilder().Word('t', 5).Byte('t', 5)), FieldT, 0, nullptr},
      {"s read", Records(SpoolBuilder().Word('s', 0x0203)), FieldS, 0x0203, nullptr},
      {"s L=4 gives 0", Records(SpoolBuilder().Word('s', 7).Record('s', {1, 2, 3})), FieldS, 0,
       nullptr},
      {"d read", Records(SpoolBuilder().Byte('d', 9)), FieldD, 9, nullptr},
      {"d L=3 gives 1", Records(SpoolBuilder().Byte('d', 9).Word('d', 9)), FieldD, 1, nullptr},
      {"u read", Records(SpoolBuilder().Byte('u', 1)), FieldU, 1, nullptr},
      {"u L=1 gives 0", Records(SpoolBuilder().Byte('u', 1).Record('u', {})), FieldU, 0, nullptr},
      {"v read", Records(SpoolBuilder().Byte('v', 0x33)), FieldV, 0x33, nullptr, 'u'},
      {"v L=3 gives 0", Records(SpoolBuilder().Byte('v', 7).Word('v', 7)), FieldV, 0, nullptr, 'u'},
      {"F read", Records(SpoolBuilder().Byte('F', 5)), FieldF, 5, nullptr},
      {"F L=1 gives 128", Records(SpoolBuilder().Record('F', {})), FieldF, 128, nullptr},
      {"K read", Records(SpoolBuilder().Byte('K', 6)), FieldK, 6, nullptr},
      {"K L=3 gives 128", Records(SpoolBuilder().Word('K', 6)), FieldK, 128, nullptr},
      {"L read", Records(SpoolBuilder().Byte('L', 7)), FieldL, 7, nullptr},
      {"L L=1 gives 128", Records(SpoolBuilder().Record('L', {})), FieldL, 128, nullptr},
      {"G read", Records(SpoolBuilder().Byte('G', 9)), FieldG, 9, PresentG},
      {"G L=3 gives 128", Records(SpoolBuilder().Word('G', 9)), FieldG, 128, PresentG},
      {"w read", Records(SpoolBuilder().Byte('w', 4)), FieldW, 4, PresentW},
      {"w L=1 gives 0", Records(SpoolBuilder().Byte('w', 4).Record('w', {})), FieldW, 0, PresentW},
      {"x read", Records(SpoolBuilder().Byte('x', 3)), FieldX, 3, PresentX},
      {"x L=3 gives 128", Records(SpoolBuilder().Byte('x', 3).Record('x', {0x1B, 0x1B})), FieldX,
       128, PresentX},
      {"R read", Records(SpoolBuilder().Byte('R', 2)), FieldR, 2, PresentR},
      {"R L=1 gives 0", Records(SpoolBuilder().Byte('R', 2).Record('R', {})), FieldR, 0, PresentR},
      {"B read and present", Records(SpoolBuilder().Byte('B', 6)), FieldB, 6, PresentB},
      {"B L=3 gives 0 and present", Records(SpoolBuilder().Byte('B', 6).Word('B', 6)), FieldB, 0,
       PresentB},
      {"the last record decides", Records(SpoolBuilder().Byte('d', 3).Byte('c', 2).Byte('d', 4)),
       FieldD, 4, nullptr},
  };
  for (const SettingCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    Bytes header = row.header;
    Bytes sentinel = Records(SpoolBuilder().Byte(row.sentinel, 0x5A));
    header.insert(header.end(), sentinel.begin(), sentinel.end());
    ParseOutcome outcome = ParseBytes(dir, JobWithHeader(header));
    ASSERT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.status, kUntouched);
    EXPECT_EQ(row.field(g_send_state.settings), row.expected);
    if (row.present != nullptr) {
      EXPECT_TRUE(row.present(g_send_state.settings));
    }
    EXPECT_EQ(row.sentinel == 'v' ? g_send_state.settings.v : g_send_state.settings.u, 0x5A);
  }
}

struct CopyCase {
  const char* name;
  Bytes header;
  uint16_t copy_count;
  uint8_t copy_letter;
  // Kept apart from the copy count, because an O record changes the count and the letter but not
  // this field.
  uint8_t o;
};

TEST_F(JobSettingsTest, CopyCountAndLetterFollowTheLastCopyRecord) {
  const CopyCase cases[] = {
      {"o alone", Records(SpoolBuilder().Byte('o', 2)), 2, 'o', 2},
      {"o then O", Records(SpoolBuilder().Byte('o', 3).Word('O', 5)), 5, 'O', 3},
      {"O then o", Records(SpoolBuilder().Record('O', {0x05, 0x00}).Byte('o', 2)), 2, 'o', 2},
      {"o with payload 0", Records(SpoolBuilder().Byte('o', 0)), 0, 'o', 0},
      {"O with a 16-bit count", Records(SpoolBuilder().Word('O', 300)), 300, 'O', 1},
      {"O with L=2", Records(SpoolBuilder().Byte('o', 4).Byte('O', 7)), 1, 'O', 4},
      {"O with L=1", Records(SpoolBuilder().Byte('o', 4).Record('O', {})), 1, 'O', 4},
      {"o with L=3", Records(SpoolBuilder().Word('O', 5).Word('o', 7)), 1, 'o', 1},
  };
  for (const CopyCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    ParseOutcome outcome = ParseBytes(dir, JobWithHeader(row.header));
    ASSERT_EQ(outcome.result, 1);
    EXPECT_EQ(g_send_state.settings.copy_count, row.copy_count);
    EXPECT_EQ(g_send_state.settings.copy_letter, row.copy_letter);
    EXPECT_EQ(g_send_state.settings.o, row.o);
  }
}

// The four text settings, picked by letter.
struct TextView {
  // Points into the JobSettings it was made from, so a later parse changes what it shows.
  const uint8_t* payload;
  uint32_t capacity;
  uint8_t stored_length;
  bool present;
};

// Each capacity makes TextSetting a different type, so this flattens the four into one. The
// numbers repeat the template arguments in JobSettings and must change with them.
TextView ViewText(const JobSettings& s, char which) {
  switch (which) {
    case 'A':
      return {s.A.payload, 32, s.A.stored_length, s.A.present};
    case 'H':
      return {s.H.payload, 128, s.H.stored_length, s.H.present};
    case 'I':
      return {s.I.payload, 16, s.I.stored_length, s.I.present};
    // Stands for 'N'; an unexpected letter would end up here as well.
    default:
      return {s.N.payload, 16, s.N.stored_length, s.N.present};
  }
}

// PAYLOAD_LENGTH bytes counting up from FIRST.
Bytes Counting(uint32_t payload_length, uint8_t first = 1) {
  Bytes bytes(payload_length);
  // The cast wraps after 255, which the long payloads reach. The bytes a buffer can keep, at most
  // 128, are still all different, so a shifted copy would show.
  for (uint32_t i = 0; i < payload_length; i++) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

struct TextCase {
  const char* name;
  char which;
  uint16_t length;  // the record's L; the payload is L - 1 counting bytes
  // In each row this is kept plus one, as L counts the letter along with the payload.
  uint8_t stored_length;
  uint32_t kept;  // payload bytes that the buffer holds
};

TEST_F(JobSettingsTest, TextPayloadsKeepAtMostTheirCapacity) {
  const TextCase cases[] = {
      {"A with L=6", 'A', 6, 6, 5},
      {"A with no payload", 'A', 1, 1, 0},
      {"A filling its buffer", 'A', 33, 33, 32},
      {"A one byte too long", 'A', 34, 33, 32},
      {"A far too long", 'A', 101, 33, 32},
      {"A with L=257", 'A', 257, 33, 32},
      {"A with L=256", 'A', 256, 33, 32},
      {"A with L=0x121", 'A', 0x121, 33, 32},
      {"H filling its buffer", 'H', 129, 129, 128},
      {"H one byte too long", 'H', 130, 129, 128},
      {"H with L=300", 'H', 300, 129, 128},
      {"H at the largest L", 'H', 0xFFFF, 129, 128},
      {"I filling its buffer", 'I', 17, 17, 16},
      {"I one byte too long", 'I', 18, 17, 16},
      {"I with L=0x111", 'I', 0x111, 17, 16},
      {"I with L=256", 'I', 256, 17, 16},
      {"N filling its buffer", 'N', 17, 17, 16},
      {"N far too long", 'N', 200, 17, 16},
      {"N with L=512", 'N', 512, 17, 16},
  };
  const char letters[] = {'A', 'H', 'I', 'N'};
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    // Every text setting first gets a short payload of its own; only the
    // case's letter may change after that.
    SpoolBuilder header;
    for (char which : letters) header.Record(which, {static_cast<uint8_t>(which), '1'});
    header.RecordWithLength(row.which, row.length, Counting(row.length - 1u));
    header.Byte('v', 0x5A);
    ParseOutcome outcome = ParseBytes(dir, JobWithHeader(header.bytes));
    ASSERT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.status, kUntouched);
    EXPECT_EQ(g_send_state.settings.v, 0x5A);  // the rest of the payload was passed over

    for (char which : letters) {
      TextView text = ViewText(g_send_state.settings, which);
      EXPECT_TRUE(text.present) << which;
      if (which != row.which) {
        EXPECT_EQ(text.stored_length, 3) << which;
        EXPECT_EQ(Bytes(text.payload, text.payload + 2), (Bytes{static_cast<uint8_t>(which), '1'}))
            << which;
        continue;
      }
      EXPECT_EQ(text.stored_length, row.stored_length);
      EXPECT_LE(text.stored_length, text.capacity + 1);
      EXPECT_EQ(Bytes(text.payload, text.payload + row.kept), Counting(row.kept));
    }
  }
}

TEST_F(JobSettingsTest, TheLastTextRecordOfALetterDecides) {
  SpoolBuilder header;
  header.Record('A', Counting(20)).Record('A', {'x', 'y'});
  ParseOutcome outcome = ParseBytes(dir, JobWithHeader(header.bytes));
  ASSERT_EQ(outcome.result, 1);
  EXPECT_EQ(g_send_state.settings.A.stored_length, 3);
  EXPECT_EQ(g_send_state.settings.A.payload[0], 'x');
  EXPECT_EQ(g_send_state.settings.A.payload[1], 'y');
}

TEST_F(JobSettingsTest, OtherLettersChangeNothing) {
  ParseOutcome empty = ParseBytes(dir, JobWithHeader({}));
  ASSERT_EQ(empty.result, 1);
  const JobSettings start = g_send_state.settings;

  const std::pair<const char*, Bytes> cases[] = {
      {"an unknown letter with L=10", Records(SpoolBuilder().Record('Z', Counting(9, 0x1B)))},
      {"the page settings",
       Records(SpoolBuilder().PageSettings({1, 2, 3, 4, 5, 6, 7}).Long('g', 0x01020304))},
      {"an end-of-page record and p", Records(SpoolBuilder().End({1, 2}).Record('p', {}))},
      {"writer-only letters C and D", Records(SpoolBuilder().Record('C', {}).Record('D', {3}))},
      {"lower-case k, l, m are not K, L, M",
       Records(SpoolBuilder().Byte('k', 1).Byte('l', 2).Byte('m', 3))},
  };
  for (const auto& [name, header] : cases) {
    SCOPED_TRACE(name);
    ResetProcessState();
    ParseOutcome outcome = ParseBytes(dir, JobWithHeader(header));
    ASSERT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.status, kUntouched);
    ExpectSameSettings(g_send_state.settings, start);
  }
}

TEST_F(JobSettingsTest, SecondParseKeepsFKLAndGValueAndResetsTheRest) {
  SpoolBuilder first;
  first.Byte('F', 5)
      .Byte('K', 6)
      .Byte('L', 7)
      .Byte('G', 9)
      .Byte('c', 3)
      .Word('s', 0x0100)
      .Word('O', 4)
      .Byte('x', 1)
      .Byte('B', 2)
      .Record('A', {'a', 'b'});
  ASSERT_EQ(ParseBytes(dir, JobWithHeader(first.bytes)).result, 1);
  ASSERT_EQ(g_send_state.settings.F, 5);

  ParseOutcome second = ParseBytes(dir, JobWithHeader(Records(SpoolBuilder().Byte('d', 2))));
  ASSERT_EQ(second.result, 1);
  EXPECT_EQ(g_send_state.settings.F, 5);
  EXPECT_EQ(g_send_state.settings.K, 6);
  EXPECT_EQ(g_send_state.settings.L, 7);
  EXPECT_EQ(g_send_state.settings.G, 9);
  EXPECT_FALSE(g_send_state.settings.G_present);
  EXPECT_EQ(g_send_state.settings.c, 1);
  EXPECT_EQ(g_send_state.settings.s, 0);
  EXPECT_EQ(g_send_state.settings.copy_count, 1);
  EXPECT_EQ(g_send_state.settings.copy_letter, 'o');
  EXPECT_EQ(g_send_state.settings.x, 128);
  EXPECT_FALSE(g_send_state.settings.x_present);
  EXPECT_EQ(g_send_state.settings.B, 0);
  EXPECT_FALSE(g_send_state.settings.B_present);
  EXPECT_FALSE(g_send_state.settings.A.present);
  EXPECT_EQ(g_send_state.settings.d, 2);

  // A third job whose F, K and L records have other lengths leaves 128,
  // which a fourth job without them keeps.
  SpoolBuilder third;
  third.Record('F', {}).Word('K', 1).Record('L', {1, 2, 3}).Word('G', 1);
  ASSERT_EQ(ParseBytes(dir, JobWithHeader(third.bytes)).result, 1);
  ASSERT_EQ(ParseBytes(dir, JobWithHeader({})).result, 1);
  EXPECT_EQ(g_send_state.settings.F, 128);
  EXPECT_EQ(g_send_state.settings.K, 128);
  EXPECT_EQ(g_send_state.settings.L, 128);
  EXPECT_EQ(g_send_state.settings.G, 128);
}

struct FailureCase {
  const char* name;
  Bytes file;
  uint32_t body_start;  // kLocate, or where the body is put
  Faults faults;
  StatusCode status;
};

// A job whose header begins with an unknown record that brings the next
// head to body offset HEAD, so that reading it needs a fresh block.
SpoolBuilder HeaderWithNextHeadAt(uint32_t head) {
  SpoolBuilder job;
  // The marker takes 3 bytes, and a record takes 3 more than its L, so L is HEAD - 6 and the
  // payload HEAD - 7. For HEAD 10 that is L 4 with 3 payload bytes, filling offsets 3 to 9. HEAD
  // must be at least 7 and L must fit in 16 bits.
  job.JobStart().RecordWithLength('Z', static_cast<uint16_t>(head - 3 - 3),
                                  Bytes(head - 3 - 4, 0x20));
  // Checks the arithmetic above, as the read faults hit the intended read only if the head lies
  // exactly there.
  EXPECT_EQ(job.BodyOffset(), head);
  return job;
}

TEST_F(JobSettingsTest, FailuresAndTheirStatus) {
  SpoolBuilder valid;
  valid.Prefix("PJL").JobStart().Byte('c', 2).Data('h', 4).End().EndOfJob();
  // The whole head lies beyond the first block, so the second read from the file is the one that
  // fetches it, and fail_read 1 makes that one fail.
  SpoolBuilder head_beyond_block = HeaderWithNextHeadAt(kReaderBlockSize + 5);
  head_beyond_block.Data('h', 4).End().EndOfJob();
  // The four head bytes just fit at the end of the first block and the payload starts in the next,
  // so here fail_read 1 strikes the text payload instead of the head.
  SpoolBuilder text_beyond_block = HeaderWithNextHeadAt(kReaderBlockSize - 4);
  text_beyond_block.Record('A', {'a', 'b'}).Data('h', 4).End().EndOfJob();

  // Faults are written as {read, seek}. Seek 0 goes to the body start and seek 1 goes back to body
  // offset 3 after the header has been read, so the latter fails a job whose header was fine. Two
  // rows place the body by hand to reach the parser's own marker check: one with three wrong
  // bytes, one with only two bytes left in the file.
  const FailureCase cases[] = {
      {"no body start", valid.bytes, kNotSet, {}, kStatusFile},
      {"positioning at the body fails", valid.bytes, kLocate, {-1, 0}, kStatusFile},
      {"reading the job-start marker fails", valid.bytes, kLocate, {0, -1}, kStatusFile},
      {"reading a record head fails", head_beyond_block.bytes, kLocate, {1, -1}, kStatusFile},
      {"reading a text payload fails", text_beyond_block.bytes, kLocate, {1, -1}, kStatusFile},
      {"positioning at body offset 3 fails", valid.bytes, kLocate, {-1, 1}, kStatusFile},
      {"the body begins 1B 27 32",
       Records(SpoolBuilder().Raw(Bytes{0x1B, 0x27, 0x32}).Data('h', 4).End().EndOfJob()),
       0,
       {},
       kStatusFormat},
      {"fewer than three bytes at the body", Bytes{'x', 'x', 0x1B, 0x27}, 2, {}, kStatusFormat},
      {"a head that does not begin with 1B",
       Records(SpoolBuilder().JobStart().Raw(Bytes{0x1C, 0x02, 0x00, 'c', 1}).Data('h', 4)),
       kLocate,
       {},
       kStatusFormat},
      {"a head cut short",
       Records(SpoolBuilder().JobStart().Byte('c', 2).Raw(Bytes{0x1B, 0x02})),
       kLocate,
       {},
       kStatusFormat},
      {"a file that ends inside a payload",
       Records(SpoolBuilder().JobStart().RecordWithLength('A', 10, {1, 2, 3})),
       kLocate,
       {},
       kStatusFormat},
      {"a header that no page-data record ends",
       Records(SpoolBuilder().JobStart().Byte('c', 2).Byte('d', 3)),
       kLocate,
       {},
       kStatusFormat},
      {"the end-of-job marker before any page data",
       Records(SpoolBuilder().JobStart().Byte('c', 2).EndOfJob()),
       kLocate,
       {},
       kStatusFormat},
      {"the end-of-job marker and a trailer before any page data",
       Records(SpoolBuilder().JobStart().Byte('c', 2).EndOfJob().Raw("trailer")),
       kLocate,
       {},
       kStatusFormat},
  };
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    ResetProcessState();
    ParseOutcome outcome = ParseBytes(dir, row.file, row.body_start, row.faults);
    // Result and status are checked together, because a caller learns the kind of failure from the
    // status alone.
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.status, row.status);
  }
}

TEST_F(JobSettingsTest, APayloadBeyondTheLastFilePositionIsAFormatError) {
  // The body sits just below the largest file position, in a sparse file;
  // the unknown record's payload would run past it.
  const uint32_t body_start = kMaxFilePosition - 100;
  SpoolBuilder job;
  job.JobStart().RecordWithLength('Z', 0xFFFF, {}).Data('h', 4);
  ASSERT_TRUE(WriteBytesAfterHole(dir.File("job.spl"), body_start, job.bytes));
  uint32_t error = 0;
  SpoolFile* file = OpenSpoolFile(dir.File("job.spl").c_str(), &error);
  ASSERT_NE(file, nullptr);
  SpoolSections sections = BodyAt(body_start);
  StatusCode status = kUntouched;
  EXPECT_EQ(ParseJobSettings(file, &sections, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFormat);
  CloseSpoolFile(file);
}

TEST_F(JobSettingsTest, NoSectionsRecordIsAFileError) {
  SpoolFile* file = OpenSpoolBytes(dir, JobWithHeader({}));
  ASSERT_NE(file, nullptr);
  StatusCode status = kUntouched;
  EXPECT_EQ(ParseJobSettings(file, nullptr, &g_send_state, &status), 0);
  EXPECT_EQ(status, kStatusFile);
  CloseSpoolFile(file);
}

}  // namespace
