// SPDX-License-Identifier: Apache-2.0
// The shipped files' symbols: libspooler.so exports exactly the spooler's C
// API and the CUPS printer's module its entry alone; nothing that exists
// only for tests is linked into a shipped library or program (zedron-inspect
// included), whose process-wide records are each defined once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/program_runner.h"

namespace {

TEST(SpoolerLibrary, ExportsOnlyTheSpoolerCalls) {
  std::vector<std::string> exported = Symbols(BuiltFile("libspooler.so"), kExported);
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported,
            (std::vector<std::string>{
                "SpoolerAbortDocument", "SpoolerCanWriteFromFile", "SpoolerCatchInterrupts",
                "SpoolerClosePrinter", "SpoolerEndDocument", "SpoolerEndPage", "SpoolerFlush",
                "SpoolerInterrupted", "SpoolerOpenPrinter", "SpoolerReport", "SpoolerReportFile",
                "SpoolerSetReporter", "SpoolerStartDocument", "SpoolerStartPage", "SpoolerWrite",
                "SpoolerWriteFromFile"}));
}

TEST(CupsPrinterModule, ExportsOnlyItsEntry) {
  EXPECT_EQ(Symbols(BuiltFile("zedron-printers/cups.so"), kExported),
            std::vector<std::string>{"ZedronCupsPrinterKind"});
}

// How many names of NAMES contain PART.
int CountContaining(const std::vector<std::string>& names, const std::string& part) {
  return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
    return name.find(part) != std::string::npos;
  }));
}

TEST(ShippedFiles, HoldNoTestMachineryAndEachRecordOnce) {
  const char* const kTestOnly[] = {
      "Recording",         "Faulty",        "g_spool_file_faults",  "g_message_box_capture",
      "FamilyOverride",    "PathOverride",  "g_kernel_copy_faults", "g_launch_job_seams",
      "g_search_settings", "g_job_strings", "g_launcher_printer",
  };
  struct {
    const char* file;
    int job_settings;   // g_send_state, the process-wide send state
    int open_jobs;      // the CUPS jobs to cancel at exit
    int spooler_state;  // the interrupt flag, the reporter's program name
  } const kFiles[] = {
      {"libspooler.so", 0, 0, 1},
      {"libdelvorak.so", 1, 0, 0},
      // The program has the send entry's work linked in.
      {"zedron", 1, 0, 0},
      // The CUPS printer's module takes the interrupt flag and the reporter
      // from libspooler.so.
      {"zedron-printers/cups.so", 0, 1, 0},
      {"zedrontoraw", 1, 0, 1},
      // The inspector has the send's code and the file printer linked in,
      // and reads each job with a send state of its own.
      {"zedron-inspect", 0, 0, 1},
  };
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.file);
    std::vector<std::string> names = Symbols(BuiltFile(f.file), kAll);
    if (names.empty()) GTEST_SKIP() << "the shipped files are stripped";
    for (const char* part : kTestOnly) EXPECT_EQ(CountContaining(names, part), 0) << part;
    EXPECT_EQ(std::count(names.begin(), names.end(), "g_send_state"), f.job_settings);
    EXPECT_EQ(CountContaining(names, "g_open_jobs"), f.open_jobs);
    EXPECT_EQ(CountContaining(names, "g_interrupted"), f.spooler_state);
    EXPECT_EQ(CountContaining(names, "g_program"), f.spooler_state);
  }
}

}  // namespace
