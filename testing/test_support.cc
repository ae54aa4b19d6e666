#include "testing/test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "sender/block_buffer.h"
#include "sender/send_progress.h"
#include "stream/job_settings.h"
#include "stream/page_table.h"
#include "testing/kernel_copy_faults.h"
#include "testing/platform_fakes.h"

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

std::vector<uint32_t> Fields(const SpoolSections& sections) {
  return {sections.prefix_start, sections.prefix_length, sections.trailer_start,
          sections.trailer_length, sections.body_start};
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
  g_send_progress = SendProgress{};
  g_spool_file_ops = &kFaultySpoolFileOps;
  g_spool_file_faults = SpoolFileFaults{};
  g_kernel_copy_ops = &kFaultyKernelCopyOps;
  g_kernel_copy_faults = KernelCopyFaults{};
  g_platform_family_override = PlatformFamilyOverride{};
  g_message_box_capture = MessageBoxCapture{};
  g_message_box_capture.active = true;
}

Bytes Filler(uint32_t size) {
  static const uint8_t kPattern[] = {'x',  0x1B, 0x27, 0x30, 0x1B, 0x00, 0x01, 0x1B,
                                     0x1B, 0x00, 0x27, 0x31, 0x1B, 0x25, 0x00, 0x00};
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; i++) bytes[i] = kPattern[i % sizeof(kPattern)];
  return bytes;
}

void Plant(Bytes* bytes, uint32_t offset, const Bytes& marker) {
  for (size_t i = 0; i < marker.size(); i++) (*bytes)[offset + i] = marker[i];
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes PrefixBodyTrailer(uint32_t size) {
  Bytes bytes = Filler(size);
  Plant(&bytes, 0, {0x1B, 0x25});
  Plant(&bytes, 40, kJobStartBytes);
  Plant(&bytes, 500, kEndOfJobBytes);
  return bytes;
}

int RunWithoutMemory(const std::function<int()>& body) {
  long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  bool measured = fscanf(statm, "%ld", &pages) == 1;
  fclose(statm);
  if (!measured) return -1;
  rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct rlimit address_space = {limit, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(100);
    while (malloc(kBlockSize) != nullptr) {
    }
    _exit(body());
  }
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}
