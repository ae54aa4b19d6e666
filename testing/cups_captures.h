// SPDX-License-Identifier: Apache-2.0
// What the printer of the private print server (tools/cups-test.sh)
// received: its listener writes each job it takes to a file job-N of the
// capture folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "testing/spool_builder.h"

// The capture files in CAPTURE_DIR, in the order the printer received them.
std::vector<std::string> CaptureFiles(const std::string& capture_dir);
// What the printer received from its FIRST-th job on (counted from 0), one
// entry per job.
std::vector<Bytes> CapturedJobs(const std::string& capture_dir, size_t first);
