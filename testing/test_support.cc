#include "testing/test_support.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/message_box.h"
#include "platform/platform_family.h"
#include "platform/printer.h"
#include "sender/block_buffer.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zedron-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string TempDir::File(const std::string& name) const { return path + "/" + name; }

SpoolFile* OpenSpoolBytes(const TempDir& dir, const Bytes& bytes, const std::string& name) {
  if (!WriteBytesToFile(dir.File(name), bytes)) return nullptr;
  uint32_t error = 0;
  return OpenSpoolFile(dir.File(name).c_str(), &error);
}

SpoolSections BodyAt(uint32_t body_start) {
  SpoolSections sections;
  sections.size = kSpoolSectionsSize;
  sections.prefix_start = kNotSet;
  sections.trailer_start = kNotSet;
  sections.prefix_length = body_start;
  sections.body_start = body_start;
  return sections;
}

Bytes Joined(const RecordingPrinter& recording) {
  Bytes all;
  for (const Bytes& chunk : recording.writes) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

std::vector<size_t> WriteSizes(const RecordingPrinter& recording) {
  std::vector<size_t> sizes;
  for (const Bytes& chunk : recording.writes) sizes.push_back(chunk.size());
  return sizes;
}

void ResetProcessState() {
  g_job_settings = JobSettings{};
  EmptyPageTable();
  ReleaseBlockBuffer();
  g_search_settings = SearchSettings{};
  g_spool_file_faults = SpoolFileFaults{};
  g_kernel_copy_faults = KernelCopyFaults{};
  g_platform_family_override = PlatformFamilyOverride{};
  g_message_box_capture = MessageBoxCapture{};
  g_message_box_capture.active = true;
}
