// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets need around an input: a check that aborts, so that
// the fuzzer keeps the input and a replay fails; the spool file served from
// the input's bytes in memory (testing/memory_spool_file.h), never from a
// file system; and an output that lives in memory too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The path under which the spool file of an input is served from memory.
inline constexpr char kFuzzSpoolPath[] = "/zedron-fuzz/job.spl";

// Aborts with a note naming WHAT when CONDITION is false.
void Check(bool condition, const char* what);
// Serves the spool file kFuzzSpoolPath from a copy of the SIZE bytes at DATA.
void PutSpoolFile(const uint8_t* data, size_t size);
// An anonymous file in memory for an output, open for writing and reading;
// a failure is a broken check.
int OpenMemoryOutput();
// Reads the whole of the memory output FD into *OUT and closes it.
void ReadMemoryOutput(int fd, std::vector<uint8_t>* out);
