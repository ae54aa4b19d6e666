// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets need around the spool file of an input: a check
// that aborts, so that the fuzzer keeps the input and a replay fails; a
// folder for the file, in memory where the machine has one; and whole-file
// writes and reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Aborts with a note naming WHAT when CONDITION is false.
void Check(bool condition, const char* what);
// The folder that holds the spool file: made once per process, in
// /dev/shm when it can be written, and removed with its job.spl at exit.
const std::string& SpoolFolder();
// Writes SIZE bytes of DATA to PATH, replacing it; a failure is a broken check.
void WriteSpoolFile(const std::string& path, const uint8_t* data, size_t size);
// Reads the whole of PATH into *OUT. Returns false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);
