// What the unit tests share: a temporary folder, spool files made in it,
// the recording printer's output, and a reset of the process-wide records.
#pragma once

#include <string>
#include <vector>

#include "platform/recording_printer.h"
#include "platform/spool_file.h"
#include "sender/sections.h"
#include "testing/spool_builder.h"

// A folder that exists for the life of the object, removed with its content.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // PATH joined to NAME.
  std::string File(const std::string& name) const;
  std::string path;
};

// Writes BYTES to a file NAME in DIR and opens it as a spool file.
SpoolFile* OpenSpoolBytes(const TempDir& dir, const Bytes& bytes,
                          const std::string& name = "job.spl");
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
