// SPDX-License-Identifier: Apache-2.0
// The shipped files' symbols: libspooler.so exports exactly the spooler's C
// API and the CUPS printer's module its entry alone; nothing that exists
// only for tests is linked into a shipped library or program (zedron-inspect
// included), whose process-wide records are each defined once; none of them
// carries exception handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

TEST(SpoolerLibrary, ExportsOnlyTheSpoolerCalls) {
  std::vector<std::string> exported = Symbols(BuiltFile("libspooler.so"), kExported);
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, (std::vector<std::string>{
                          "SpoolerAbortDocument", "SpoolerCanWriteFromFile",
                          "SpoolerCatchInterrupts", "SpoolerClosePrinter", "SpoolerEndDocument",
                          "SpoolerEndPage", "SpoolerFlush", "SpoolerInterrupted", "SpoolerNoteJob",
                          "SpoolerOpenPrinter", "SpoolerReport", "SpoolerReportFile",
                          "SpoolerSetJobNotice", "SpoolerSetReporter", "SpoolerStartDocument",
                          "SpoolerStartPage", "SpoolerWrite", "SpoolerWriteFromFile"}));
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
      "g_search_settings", "g_job_strings", "g_launcher_printer",   "MemorySpoolFile",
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
    if (!Exists(BuiltFile(f.file))) continue;  // an optional part left out of the build
    std::vector<std::string> names = Symbols(BuiltFile(f.file), kAll);
    if (names.empty()) GTEST_SKIP() << "the shipped files are stripped";
    for (const char* part : kTestOnly) EXPECT_EQ(CountContaining(names, part), 0) << part;
    EXPECT_EQ(std::count(names.begin(), names.end(), "g_send_state"), f.job_settings);
    EXPECT_EQ(CountContaining(names, "g_open_jobs"), f.open_jobs);
    EXPECT_EQ(CountContaining(names, "g_interrupted"), f.spooler_state);
    EXPECT_EQ(CountContaining(names, "g_program"), f.spooler_state);
  }
}

// The shipped code is built without exceptions: no file carries the
// handlers or cleanups (the C++ personality routine) through which an
// exception would pass, so none can leave a C entry point into its caller.
TEST(ShippedFiles, CarryNoExceptionHandling) {
  for (const char* file : {"libspooler.so", "libdelvorak.so", "zedron-printers/cups.so", "zedron",
                           "zedrontoraw", "zedron-inspect", "zedron-printer-app"}) {
    SCOPED_TRACE(file);
    // The inspector and the printer application are optional parts.
    if (!Exists(BuiltFile(file))) continue;
    std::vector<std::string> names = Symbols(BuiltFile(file), kAll);
    if (names.empty()) GTEST_SKIP() << "the shipped files are stripped";
    EXPECT_EQ(CountContaining(names, "__gxx_personality_v0"), 0);
    EXPECT_EQ(CountContaining(names, "__cxa_begin_catch"), 0);
  }
}

}  // namespace
