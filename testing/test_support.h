// SPDX-License-Identifier: Apache-2.0
// What the unit tests share: a temporary folder, spool files made in it,
// byte patterns for the section searches, the recording printer's output, a
// child process without memory, and a reset of the process-wide records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/spool_file.h"
#include "sender/send_request.h"
#include "stream/sections.h"
#include "testing/recording_printer.h"
#include "testing/spool_builder.h"
#include "testing/spool_file_faults.h"

// A folder that exists for the life of the object, removed with its content.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // PATH joined to NAME.
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Writes BYTES to a file NAME in DIR and opens it as a spool file.
SpoolFile* OpenSpoolBytes(const TempDir& dir, const Bytes& bytes,
                          const std::string& name = "job.spl");
// The five located fields in a form that compares and prints as one value:
// prefix start, prefix length, trailer start, trailer length, body start.
std::vector<uint32_t> Fields(const SpoolSections& sections);
// A send request in a form that compares and prints as one value: every
// field, the copies, collate, order and ranges, each with whether it was
// given.
std::string Described(const SendRequest& request);
// Sections that put the body at BODY_START and nothing else.
SpoolSections BodyAt(uint32_t body_start);
// Every write of RECORDING, joined.
Bytes Joined(const RecordingPrinter& recording);
// The size of each write of RECORDING.
std::vector<size_t> WriteSizes(const RecordingPrinter& recording);
// Puts the process-wide records back as at program start: job settings, page
// table, block buffer, spool-file and kernel-copy faults, platform family,
// message capture (left active).
void ResetProcessState();
// Puts back the fault injection that only one system has (Linux: the
// kernel copy's).
void ResetSystemFaults();

// The markers as bytes, for planting in a fixture.
inline const Bytes kJobStartBytes = {0x1B, 0x27, 0x31};
inline const Bytes kEndOfJobBytes = {0x1B, 0x00, 0x00};
// SIZE bytes that hold neither marker nor, at offset 0, the prefix
// signature, but many near misses of all three: an escape followed by one
// right byte, and marker bytes without their escape.
Bytes Filler(uint32_t size);
// Overwrites the bytes at OFFSET with MARKER.
void Plant(Bytes* bytes, uint32_t offset, const Bytes& marker);
// Bytes FROM up to TO of BYTES.
Bytes Slice(const Bytes& bytes, size_t from, size_t to);
// A job with a prefix, the job-start marker at 40, the end-of-job marker at
// 500 and, at the default SIZE, seven trailer bytes: 510 bytes in all.
Bytes PrefixBodyTrailer(uint32_t size = 510);

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
// Linux only: runs BODY in a child process whose address space cannot grow and whose
// heap has no free piece of a block's size (512 KiB) left. Returns the
// child's exit code (BODY's result), or -1 when it did not exit.
int RunWithoutMemory(const std::function<int()>& body);
