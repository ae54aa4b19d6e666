// SPDX-License-Identifier: Apache-2.0
// A test fixture with a folder of the test's own and one spool file opened
// in it at a time, closed again when the test ends, with any spool-file
// faults that the test set cleared.
#pragma once

#include <gtest/gtest.h>

#include "platform/spool_file.h"
#include "testing/spool_builder.h"
#include "testing/spool_file_faults.h"
#include "testing/test_support.h"

class SpoolFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override {
    Close();
    g_spool_file_faults = SpoolFileFaults{};
  }

  // Writes BYTES as the folder's spool file and opens it in place of the
  // one open before.
  SpoolFile* Open(const Bytes& bytes) {
    Close();
    file = OpenSpoolBytes(dir, bytes);
    EXPECT_NE(file, nullptr);
    return file;
  }
  void Close() {
    if (file != nullptr) CloseSpoolFile(file);
    file = nullptr;
  }
  uint32_t Position() { return SeekSpoolFile(file, 0, SeekOrigin::kCurrent); }

  TempDir dir;
  SpoolFile* file = nullptr;
};
