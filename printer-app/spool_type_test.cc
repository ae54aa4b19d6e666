// SPDX-License-Identifier: Apache-2.0
#include "printer-app/spool_type.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/spool_builder.h"

namespace {

struct TypeCase {
  const char* name;
  Bytes header;
  bool spool_file;
};

Bytes Repeat(const std::string& text, size_t count) {
  Bytes bytes;
  for (size_t i = 0; i < count; i++) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

Bytes Join(const Bytes& first, const Bytes& second) {
  Bytes bytes = first;
  bytes.insert(bytes.end(), second.begin(), second.end());
  return bytes;
}

// The rule of cups/zedron.types: the job-start marker ESC ' 1 at the first
// byte, or the prefix signature ESC % at the first byte and the marker
// within the first 4096 bytes.
TEST(IsSpoolFileContentTest, TypesAsTheMimeFileRuleDoes) {
  const Bytes marker = {0x1B, '\'', '1'};
  const Bytes signature = {0x1B, '%'};
  const Bytes pjl = Join(signature, Repeat("-12345X@PJL\r\n", 1));
  const TypeCase cases[] = {
      {"marker first", Join(marker, Repeat("x", 10)), true},
      {"marker alone", marker, true},
      {"prefix then marker", Join(Join(pjl, marker), Repeat("x", 10)), true},
      {"marker ending at byte 4096", Join(Join(signature, Repeat("x", 4096 - 2 - 3)), marker),
       true},
      {"marker one byte past the window", Join(Join(signature, Repeat("x", 4096 - 2 - 2)), marker),
       false},
      {"prefix without a marker", Join(pjl, Repeat("x", 100)), false},
      {"marker not first, no signature", Join(Repeat("x", 3), marker), false},
      {"part of a marker", Bytes{0x1B, '\''}, false},
      {"PDF", Bytes{'%', 'P', 'D', 'F', '-'}, false},
      {"empty", Bytes{}, false},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSpoolFileContent(c.header.data(), c.header.size()), c.spool_file);
  }
  // A job as the builder writes it is a spool file.
  SpoolBuilder job;
  job.Prefix("JOB PREFIX\r\n").JobStart().Byte('c', 2).EndOfJob();
  EXPECT_TRUE(IsSpoolFileContent(job.bytes.data(), job.bytes.size()));
}

}  // namespace
