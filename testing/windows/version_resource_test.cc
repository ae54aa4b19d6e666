// SPDX-License-Identifier: Apache-2.0
// The version resources of zedron.exe and delvorak.dll as installers and
// support staff read them (GetFileVersionInfoA, VerQueryValueA), the image
// version in their headers, and zedron.exe's application manifest.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "testing/windows/windows_run.h"

namespace {

// The file's version resource, or nothing.
std::vector<char> VersionInfo(const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  std::vector<char> info(size);
  if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, info.data())) info.clear();
  return info;
}

// The text NAME of the resource's U.S. English block, or "(none)".
std::string VersionText(std::vector<char>& info, const std::string& name) {
  std::string query = "\\StringFileInfo\\040904b0\\" + name;
  char* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) ||
      text == nullptr) {
    return "(none)";
  }
  return std::string(text);
}

// The version "MAJOR.MINOR.PATCH.BUILD" of the two halves HIGH and LOW.
std::string FourPartVersion(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

TEST(VersionResource, BothBinariesCarryTheProjectsVersion) {
  struct {
    const char* file;
    DWORD type;
    const char* description;
  } const kCases[] = {
      {"zedron.exe", VFT_APP, "zedron: sends a print job's spool file to a printer"},
      {"delvorak.dll", VFT_DLL, "zedron's send entry KVR_DllCall"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    std::vector<char> info = VersionInfo(BuiltFile(c.file));
    ASSERT_FALSE(info.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(FourPartVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS), ZEDRON_VERSION ".0");
    EXPECT_EQ(FourPartVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
              ZEDRON_VERSION ".0");
    EXPECT_EQ(fixed->dwFileType, c.type);
    EXPECT_EQ(fixed->dwFileFlags, 0u);  // neither a debug nor a pre-release build

    // The language that the texts are in, and the texts.
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
    EXPECT_EQ(VersionText(info, "FileVersion"), ZEDRON_VERSION);
    EXPECT_EQ(VersionText(info, "ProductVersion"), ZEDRON_VERSION);
    EXPECT_EQ(VersionText(info, "ProductName"), "zedron");
    EXPECT_EQ(VersionText(info, "CompanyName"), "zedron maintainers");
    EXPECT_EQ(VersionText(info, "FileDescription"), c.description);
    EXPECT_EQ(VersionText(info, "OriginalFilename"), c.file);
    EXPECT_NE(VersionText(info, "LegalCopyright").find("Apache License 2.0"), std::string::npos);

    // The image version in the header: the major and minor version.
    HMODULE image = LoadLibraryExA(BuiltFile(c.file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    // A module loaded as data has the low bits of its handle set.
    const BYTE* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(image) & ~3ull);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(sscanf(ZEDRON_VERSION, "%u.%u", &major, &minor), 2);
    EXPECT_EQ(nt->OptionalHeader.MajorImageVersion, major);
    EXPECT_EQ(nt->OptionalHeader.MinorImageVersion, minor);
    FreeLibrary(image);
  }
}

// zedron.exe runs as whoever starts it and names the systems it supports;
// the DLL, loaded into its caller, has no manifest of its own.
TEST(VersionResource, ProgramHasItsApplicationManifest) {
  HMODULE image =
      LoadLibraryExA(BuiltFile("zedron.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(found, nullptr);
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
  ASSERT_NE(bytes, nullptr);
  std::string manifest(bytes, SizeofResource(image, found));
  FreeLibrary(image);
  EXPECT_EQ(manifest.rfind("<?xml", 0), 0u);
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
            std::string::npos);
  EXPECT_NE(manifest.find("version=\"" ZEDRON_VERSION ".0\""), std::string::npos);
  for (const char* os : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",     // Windows 7
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // Windows 10 and 11
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos)
        << os;
  }

  HMODULE library =
      LoadLibraryExA(BuiltFile("delvorak.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(FindResourceA(library, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)), nullptr);
  EXPECT_EQ(FindResourceA(library, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24)), nullptr);
  FreeLibrary(library);
}

}  // namespace
