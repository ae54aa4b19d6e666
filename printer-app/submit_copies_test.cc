// SPDX-License-Identifier: Apache-2.0
#include "printer-app/submit_copies.h"

#include <gtest/gtest.h>

namespace {

// A command line and either its rewritten form with an empty error, or no expected form with the
// whole refusal message.
struct CopiesCase {
  std::vector<std::string> args;
  std::vector<std::string> expected;  // empty: refused
  const char* error;
};

TEST(SubmitCopiesTest, DashNBecomesTheCopiesAttributeOrIsRefused) {
  // The second row has two -n pairs, 999 and 1, so it covers both ends of the range and a rewrite
  // that goes on after the first pair. The last row ends in -n, where there is no count to quote
  // and the message says "nothing".
  const CopiesCase cases[] = {
      {{"submit", "-n", "2", "job.spl"}, {"submit", "-o", "copies=2", "job.spl"}, ""},
      {{"submit", "-d", "office", "-n", "999", "a.spl", "-n", "1", "b.spl"},
       {"submit", "-d", "office", "-o", "copies=999", "a.spl", "-o", "copies=1", "b.spl"},
       ""},
      {{"submit", "-o", "copies=3", "job.spl"}, {"submit", "-o", "copies=3", "job.spl"}, ""},
      {{"submit", "-n", "0", "job.spl"},
       {},
       "-n takes a copy count from 1 to 999, not '0'; or give the copies as -o copies=N"},
      {{"submit", "-n", "1000", "job.spl"},
       {},
       "-n takes a copy count from 1 to 999, not '1000'; or give the copies as -o copies=N"},
      {{"submit", "-n", "two", "job.spl"},
       {},
       "-n takes a copy count from 1 to 999, not 'two'; or give the copies as -o copies=N"},
      {{"submit", "-n", "+2", "job.spl"},
       {},
       "-n takes a copy count from 1 to 999, not '+2'; or give the copies as -o copies=N"},
      {{"submit", "job.spl", "-n"},
       {},
       "-n takes a copy count from 1 to 999, not nothing; or give the copies as -o copies=N"},
  };
  for (const CopiesCase& c : cases) {
    // A copy, because the call rewrites its argument in place.
    std::vector<std::string> args = c.args;
    std::string error;
    int taken = TakeCopiesOption(&args, &error);
    // The third argument labels a failure, so each row needs at least three.
    EXPECT_EQ(taken, c.expected.empty() ? 0 : 1) << c.args[2];
    if (taken) {
      EXPECT_EQ(args, c.expected);
    }
    // Also checks that an accepted line leaves the error empty.
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
