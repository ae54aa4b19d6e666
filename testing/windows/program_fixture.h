// SPDX-License-Identifier: Apache-2.0
// The fixture of the zedron.exe tests: a folder of the test's own holding
// the spool file and the document-name file, and a printer of its own
// defined in the registry, whose port is a file in that folder.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/windows/windows_run.h"

inline bool operator==(const ShownBox& a, const ShownBox& b) {
  return a.caption == b.caption && a.text == b.text;
}

inline void PrintTo(const ShownBox& box, std::ostream* out) {
  *out << "{caption \"" << box.caption << "\", text \"" << box.text << "\"}";
}

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    dir = FreshFolder(name);
    spool = File("job01.spl");
    name_file = File("job01.nam");
    port = File("port.prn");
    printer = "zedron " + name;
    ASSERT_TRUE(DefineRegistryPrinter(printer, port));
    typical = ReadFileBytes(ExampleFile("typical.spl"));
    expected = ReadFileBytes(ExampleFile("typical.prn"));
    ASSERT_FALSE(typical.empty());
    ASSERT_FALSE(expected.empty());
  }
  void TearDown() override { RemoveRegistryPrinter(printer); }

  std::string File(const std::string& name) const { return dir + "\\" + name; }
  // Runs zedron.exe with ARGS in the test's folder.
  WindowsRun Run(const std::vector<std::string>& args) const {
    return RunWindowsProgram(BuiltFile("zedron.exe"), args, dir);
  }
  // The failure message box for the text TEXT of the message file.
  static ShownBox Failure(const char* text) { return {kDefaultCaption, text}; }
  static ShownBox KeepNotice(const std::string& path) {
    return {kKeepNoticeCaption, KeepNoticeText(path)};
  }

  std::string dir;
  std::string spool;
  std::string name_file;
  std::string port;
  std::string printer;
  Bytes typical;   // examples/typical.spl
  Bytes expected;  // examples/typical.prn, what the printer receives for it
};
