// The file printer's document file when it is a FIFO: never waited for
// while nobody reads it, and written whole when somebody does.
#include "platform/posix/file_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "spooler.h"
#include "testing/test_support.h"

namespace {

struct FifoPrinter : testing::Test {
  void SetUp() override { ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0); }

  TempDir dir;
  std::string fifo = dir.File("out.fifo");
};

TEST_F(FifoPrinter, FifoWithoutReaderIsRefusedWithoutWaiting) {
  std::string temp_path;
  std::string target;
  EXPECT_EQ(CreateOutputFile(fifo.c_str(), &temp_path, &target), -1);
  EXPECT_EQ(temp_path, "");

  // Named as the printer's file and as a document's output file alike.
  SpoolerPrinter* printer = nullptr;
  ASSERT_EQ(SpoolerOpenPrinter(("file:" + fifo).c_str(), &printer), 1);
  SpoolerDocInfo own_file = {"doc", "", "RAW", nullptr};
  EXPECT_EQ(SpoolerStartDocument(printer, 1, &own_file), 0);
  SpoolerDocInfo output_file = {"doc", fifo.c_str(), "RAW", nullptr};
  EXPECT_EQ(SpoolerStartDocument(printer, 1, &output_file), 0);
  SpoolerClosePrinter(printer);
}

TEST_F(FifoPrinter, FifoWithReaderTakesTheWholeDocument) {
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  SpoolerPrinter* printer = nullptr;
  ASSERT_EQ(SpoolerOpenPrinter(("file:" + fifo).c_str(), &printer), 1);
  SpoolerDocInfo info = {"doc", "", "RAW", nullptr};
  ASSERT_EQ(SpoolerStartDocument(printer, 1, &info), 1);

  // More than the pipe holds: the write waits for the reader, it does not
  // fail half-way.
  std::vector<uint8_t> document(1 << 20);
  for (size_t i = 0; i < document.size(); i++) document[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> received;
  std::thread drain([&] {
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    uint8_t chunk[4096];
    ssize_t got = 0;
    while ((got = read(reader, chunk, sizeof(chunk))) > 0)
      received.insert(received.end(), chunk, chunk + got);
  });
  uint32_t written = 0;
  EXPECT_EQ(
      SpoolerWrite(printer, document.data(), static_cast<uint32_t>(document.size()), &written), 1);
  EXPECT_EQ(written, document.size());
  EXPECT_EQ(SpoolerEndDocument(printer), 1);
  SpoolerClosePrinter(printer);
  drain.join();
  close(reader);
  EXPECT_EQ(received, document);
}

}  // namespace
