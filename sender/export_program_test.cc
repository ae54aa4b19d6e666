// SPDX-License-Identifier: Apache-2.0
// The built libdelvorak.so: what it exports, and a job sent through it by
// another module that opened the printer through the spooler's own header.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "delvorak.h"
#include "spooler.h"
#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

TEST(DelvorakLibrary, ExportsOnlyTheSendEntry) {
  std::vector<std::string> exported = Symbols(BuiltFile("libdelvorak.so"), kExported);
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, (std::vector<std::string>{"KVR_DllCall"}));
}

TEST(DelvorakLibrary, SendsJobOnPrinterOpenedByAnotherModule) {
  std::string dir = (std::filesystem::temp_directory_path() / "zedron-export-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  SpoolBuilder job;
  job.JobStart().Byte('o', 1).PageSettings({}).Data('h', 10, 0x55).End().EndOfJob();
  std::string spool = dir + "/job.spl";
  ASSERT_TRUE(WriteBytesToFile(spool, job.bytes));

  void* library = nullptr;
  auto send = reinterpret_cast<decltype(&KVR_DllCall)>(
      LoadBuiltSymbol("libdelvorak.so", "KVR_DllCall", &library));
  ASSERT_NE(send, nullptr);

  SpoolerPrinter* printer = nullptr;
  std::string name = "file:" + dir + "/out.prn";
  ASSERT_EQ(SpoolerOpenPrinter(name.c_str(), &printer), 1);
  SpoolerDocInfo info = {"export test", "", "RAW", nullptr};
  ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
  SendOptions options = {1};
  int32_t status = 0;
  EXPECT_EQ(send(spool.c_str(), &printer, &options, &status), 1);
  EXPECT_EQ(status, 0);
  UnloadBuiltLibrary(library);

  // The rebuilt job: header, setup block, C, p, the page's records, D, end.
  SpoolBuilder expected;
  expected.JobStart().Byte('c', 1).Word('t', 0).Word('s', 0).Byte('o', 1);
  expected.Byte('d', 1).Byte('u', 0).Byte('v', 0).Byte('F', 0).Byte('K', 0).Byte('L', 0);
  expected.PageSettings({}).Record('C', {}).Record('p', {}).Data('h', 10, 0x55).End();
  expected.Record('D', {}).EndOfJob();
  EXPECT_EQ(ReadFileBytes(dir + "/out.prn"), expected.bytes);
  EXPECT_FALSE(std::filesystem::exists(spool));
  std::filesystem::remove_all(dir);
}

}  // namespace
