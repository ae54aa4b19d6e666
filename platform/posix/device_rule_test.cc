// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/device_rule.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks which device URIs and which output folders the rule accepts, using a real folder made
// anew for each test. The folder for file output is state of the whole process, so a test that
// needs one sets it and the fixture clears it afterwards. Refusals are checked by their reason
// text as well as by the result, so rewording a reason can break these tests.
struct UriCase {
  std::string uri;
  bool allowed;
};

class DeviceRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (fs::temp_directory_path() / "zedron-device-rule-XXXXXX").string();
    // mkdtemp replaces the X's in place and makes the folder with mode 0700, owned by this user,
    // as CheckFileFolder demands. The temporary directory's own path must be free of links too.
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
  }
  void TearDown() override {
    // Without this, the test that expects file output to be off would depend on the order of the
    // tests.
    SetFileFolder("");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string folder_;
};

TEST_F(DeviceRuleTest, FileOutputIsOffUnlessAFolderIsNamed) {
  std::string reason;
  for (const char* uri : {"file:///some/root-only/folder/authorized_keys",
                          "file:///etc/profile.d?ext=sh", "file:///tmp"}) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(CheckDeviceUri(uri, &reason), 0);
    // The missing folder is noticed before the rest of the URI is looked at, so all three give the
    // same reason.
    EXPECT_EQ(reason,
              "file output is off (the server was started without -o file-device-folder=DIR)");
  }
  EXPECT_EQ(CheckDeviceUri("socket://printer:9100", &reason), 1);
}

TEST_F(DeviceRuleTest, OnlyAPlainNameDirectlyInTheFolder) {
  std::string checked;
  ASSERT_EQ(CheckFileFolder(folder_, &checked), 1) << checked;
  SetFileFolder(folder_);
  // None of these files exists: CheckDeviceUri judges the name and the folder, not the file. The
  // "x/office.prn" row names a sibling whose path starts with the folder's text; it fails because
  // the next character is 'x', not '/'.
  const UriCase cases[] = {
      {"file://" + folder_ + "/office.prn", true},
      {"file://" + folder_ + "/office.prn?ext=sh", false},
      {"file://" + folder_ + "/profile.d?ext=sh", false},
      {"file://" + folder_ + "/../authorized_keys", false},
      {"file://" + folder_ + "/..", false},
      {"file://" + folder_ + "/.", false},
      {"file://" + folder_ + "/", false},
      {"file://" + folder_, false},
      {"file://" + folder_ + "/sub/office.prn", false},
      {"file://" + folder_ + "/office%2Fprn", false},
      {"file://" + folder_ + "/office.prn#x", false},
      {"file://" + folder_ + "x/office.prn", false},
      {"file://localhost" + folder_ + "/office.prn", false},
      {"file:" + folder_ + "/office.prn", false},
      {"file:///some/root-only/folder/authorized_keys", false},
      {"socket://printer:9100", true},
      {"usb://Maker/Model?serial=1", true},
      {"ipp://printer/ipp/print", false},
      {"ftp://printer/office.prn", false},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.uri);
    // New for each case, since an accepted URI leaves the reason untouched.
    std::string reason;
    EXPECT_EQ(CheckDeviceUri(c.uri.c_str(), &reason), c.allowed ? 1 : 0) << reason;
    EXPECT_EQ(reason.empty(), c.allowed) << reason;
  }
}

TEST_F(DeviceRuleTest, TheFolderIsTheServersAlone) {
  std::string reason;
  EXPECT_EQ(CheckFileFolder(folder_, &reason), 1) << reason;
  ASSERT_EQ(chmod(folder_.c_str(), 0770), 0);
  EXPECT_EQ(CheckFileFolder(folder_, &reason), 0);
  EXPECT_EQ(reason, "the folder for file output " + folder_ +
                        " may be written by others than the server's user");
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  // A link to it, or a path through "..", is not it.
  const std::string link = folder_ + "-link";
  fs::create_directory_symlink(folder_, link);
  EXPECT_EQ(CheckFileFolder(link, &reason), 0);
  EXPECT_NE(reason.find("is reached through a link"), std::string::npos) << reason;
  // The link lies beside the folder, so TearDown would not remove it.
  fs::remove(link);
  // This resolves to the folder itself but is refused because the text differs from the real path.
  EXPECT_EQ(CheckFileFolder(folder_ + "/../" + fs::path(folder_).filename().string(), &reason), 0);
  EXPECT_EQ(CheckFileFolder("relative/out", &reason), 0);
  EXPECT_EQ(reason, "the folder for file output 'relative/out' is not an absolute path");
  const std::string file = folder_ + "/missing";
  EXPECT_EQ(CheckFileFolder(file, &reason), 0);
  EXPECT_EQ(reason,
            "the folder for file output " + file + " cannot be used: No such file or directory");
}

}  // namespace
