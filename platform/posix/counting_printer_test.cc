// SPDX-License-Identifier: Apache-2.0
#include "platform/counting_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/spool_file.h"
#include "testing/spool_builder.h"
#include "testing/test_support.h"

namespace {

TEST(CountingPrinter, CountsFileBytesOnlyWhenTheFileHoldsThem) {
  TempDir dir;
  SpoolFile* file = OpenSpoolBytes(dir, Bytes(100, 0x55));
  ASSERT_NE(file, nullptr);
  CountingPrinter counting;
  SpoolerPrinter* printer = OpenCountingPrinter(&counting);
  ASSERT_NE(printer, nullptr);
  SpoolerDocInfo info = {"count", nullptr, "RAW", nullptr};
  ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
  EXPECT_EQ(SpoolerCanWriteFromFile(printer), 1);

  struct Case {
    int64_t offset;
    uint32_t count;
    int result;
  };
  // The file holds 100 bytes: 60+40 ends exactly at its size, 60+41 runs one byte over, and offset
  // 101 is refused even for zero bytes.
  const Case cases[] = {{0, 100, 1}, {60, 40, 1}, {60, 41, 0}, {101, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
    // Reset for each case, so that the code left by a refused range cannot reach the next check.
    int failure = 0;
    EXPECT_EQ(SpoolerWriteFromFile(printer, file->handle, c.offset, c.count, &failure), c.result);
    EXPECT_EQ(failure, c.result ? 0 : SPOOLER_READ_FAILED);
  }
  const uint8_t bytes[7] = {};
  uint32_t written = 0;
  EXPECT_EQ(SpoolerWrite(printer, bytes, sizeof(bytes), &written), 1);
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  EXPECT_EQ(SpoolerClosePrinter(printer), 1);
  // 100 + 40 from the file and 7 from memory; refused ranges add nothing. The total outlives the
  // printer because counting is the test's own variable.
  EXPECT_EQ(counting.bytes, 147u);
  EXPECT_EQ(CloseSpoolFile(file), 1);
}

}  // namespace
