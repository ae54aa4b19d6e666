// SPDX-License-Identifier: Apache-2.0
// The built libdelvorak.so: what it exports, and a job sent through it by
// another module that opened the printer through the spooler's own header.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "delvorak.h"
#include "spooler.h"
#include "testing/program_runner.h"
#include "testing/spool_builder.h"

namespace {

TEST(DelvorakLibrary, ExportsOnlyTheSendEntry) {
  std::vector<std::string> exported = Symbols(BuiltFile("libdelvorak.so"), kExported);
  // Sorting keeps the comparison independent of the order in which Symbols lists the names.
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, (std::vector<std::string>{"KVR_DllCall"}));
}

TEST(DelvorakLibrary, SendsJobOnPrinterOpenedByAnotherModule) {
  std::string dir = (std::filesystem::temp_directory_path() / "zedron-export-XXXXXX").string();
  // mkdtemp replaces the X's in place, so dir holds the real directory name from here on.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  SpoolBuilder job;
  job.JobStart().Byte('o', 1).PageSettings({}).Data('h', 10, 0x55).End().EndOfJob();
  std::string spool = dir + "/job.spl";
  ASSERT_TRUE(WriteBytesToFile(spool, job.bytes));

  void* library = nullptr;
  // decltype only takes the function's type from delvorak.h; the call itself goes through the
  // address loaded from the built library.
  auto send = reinterpret_cast<decltype(&KVR_DllCall)>(
      LoadBuiltSymbol("libdelvorak.so", "KVR_DllCall", &library));
  ASSERT_NE(send, nullptr);

  SpoolerPrinter* printer = nullptr;
  std::string name = "file:" + dir + "/out.prn";
  ASSERT_EQ(SpoolerOpenPrinter(name.c_str(), &printer), 1);
  SpoolerDocInfo info = {"export test", "", "RAW", nullptr};
  ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);
  // The 1 asks for the spool file to be deleted after the send, which the exists check at the end
  // relies on.
  SendOptions options = {1};
  int32_t status = 0;
  EXPECT_EQ(send(spool.c_str(), &printer, &options, &status), 1);
  EXPECT_EQ(status, 0);
  UnloadBuiltLibrary(library);

  // The rebuilt job: header, setup block, C, p, the page's records, D, end.
  SpoolBuilder expected;
  // The job carries only an o record, yet WriteJobHeader sends c, t, s, d, u, v, F, K and L
  // regardless, so they appear here with their default values: 1 for c and d, 0 for the others.
  // Optional records such as A or G are absent because the job had none.
  expected.JobStart().Byte('c', 1).Word('t', 0).Word('s', 0).Byte('o', 1);
  expected.Byte('d', 1).Byte('u', 0).Byte('v', 0).Byte('F', 0).Byte('K', 0).Byte('L', 0);
  expected.PageSettings({}).Record('C', {}).Record('p', {}).Data('h', 10, 0x55).End();
  expected.Record('D', {}).EndOfJob();
  EXPECT_EQ(ReadFileBytes(dir + "/out.prn"), expected.bytes);
  EXPECT_FALSE(std::filesystem::exists(spool));
  std::filesystem::remove_all(dir);
}

// Sends the spool file bytes JOB through SEND (KVR_DllCall) to a file
// printer writing OUT, as a host would: spool file written, printer opened,
// document started, the send, the document ended. Returns the bytes that
// reached OUT, or nothing when a step failed.
Bytes SendThroughLibrary(decltype(&KVR_DllCall) send, const Bytes& job, const std::string& spool,
                         const std::string& out) {
  if (!WriteBytesToFile(spool, job)) return {};
  SpoolerPrinter* printer = nullptr;
  std::string name = "file:" + out;
  if (SpoolerOpenPrinter(name.c_str(), &printer) != 1) return {};
  SpoolerDocInfo info = {"thread test", "", "RAW", nullptr};
  SendOptions options = {1};
  int32_t status = 0;
  bool sent = SpoolerStartDocument(printer, 1, &info) == 1 &&
              send(spool.c_str(), &printer, &options, &status) == 1 && status == 0;
  // On the older family the send ends the document and closes the printer.
  if (printer != nullptr) {
    sent = SpoolerEndDocument(printer) == 1 && sent;
    SpoolerClosePrinter(printer);
  }
  return sent ? ReadFileBytes(out) : Bytes{};
}

// Two threads call KVR_DllCall at once, each with its own printer and spool
// file, round after round: each call sends its own job whole, byte for byte
// what it sends alone. The jobs set F, K and L themselves, so that what
// carries from one job to the next within the process does not decide
// their bytes.
TEST(DelvorakLibrary, ConcurrentCallsEachSendTheirOwnJobWhole) {
  std::string dir = (std::filesystem::temp_directory_path() / "zedron-threads-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  SpoolBuilder large;
  large.Prefix("LARGE").JobStart().Byte('F', 3).Byte('K', 4).Byte('L', 5).Word('s', 1);
  large.Byte('o', 2).Record('A', Bytes{'l', 'a', 'r', 'g', 'e'});
  for (int page = 0; page < 6; page++) {
    large.PageSettings({static_cast<uint8_t>(8 + page)}).Long('g', static_cast<uint32_t>(page));
    large.Data('h', 60000, page).Data('h', 40000).End();
  }
  large.EndOfJob().Raw(std::string("LARGE TRAILER"));
  SpoolBuilder small;
  small.JobStart().Byte('F', 9).Byte('K', 8).Byte('L', 7).Word('t', 1).Byte('o', 1);
  small.PageSettings({}).Data('h', 300, 0x42).End().Word('a', 3).Data('q', 20).EndOfJob();
  const Bytes jobs[2] = {large.bytes, small.bytes};

  void* library = nullptr;
  auto send = reinterpret_cast<decltype(&KVR_DllCall)>(
      LoadBuiltSymbol("libdelvorak.so", "KVR_DllCall", &library));
  ASSERT_NE(send, nullptr);

  Bytes alone[2];
  for (int job = 0; job < 2; job++) {
    std::string name = dir + "/alone" + std::to_string(job);
    alone[job] = SendThroughLibrary(send, jobs[job], name + ".spl", name + ".prn");
    ASSERT_FALSE(alone[job].empty());
  }
  ASSERT_NE(alone[0], alone[1]);

  constexpr int kRounds = 60;
  std::atomic<int> wrong[2] = {0, 0};
  auto run = [&](int job) {
    for (int round = 0; round < kRounds; round++) {
      std::string name = dir + "/thread" + std::to_string(job) + "-" + std::to_string(round);
      if (SendThroughLibrary(send, jobs[job], name + ".spl", name + ".prn") != alone[job]) {
        wrong[job]++;
      }
    }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  EXPECT_EQ(wrong[0].load(), 0);
  EXPECT_EQ(wrong[1].load(), 0);
  UnloadBuiltLibrary(library);
  std::filesystem::remove_all(dir);
}

}  // namespace
