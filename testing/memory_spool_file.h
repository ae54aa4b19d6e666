// SPDX-License-Identifier: Apache-2.0
// A spool file held in memory, for the fuzz targets, which work from their
// input's bytes without a file system: a table of spool-file operations
// that serves one path from a copy of the bytes put there and passes every
// other path to the system's own. Reads are copies from memory; a loan for
// a copy that the kernel makes (a printer that takes bytes straight from the
// file) gets an anonymous memory file (memfd) with the same bytes, made
// when first lent. The exclusive lock and the deletion are kept as flags.
// UseMemorySpoolFile puts the table beneath the fault injection
// (testing/spool_file_faults.h), so that faults still apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/spool_file.h"

// Serves PATH from a copy of the SIZE bytes at DATA from now on, replacing
// what was put before; the file is present and unlocked.
void PutMemorySpoolFile(const char* path, const uint8_t* data, size_t size);
// The bytes of the memory file, and whether it is still present (not
// deleted) and held under its exclusive lock.
const std::vector<uint8_t>& MemorySpoolFileBytes();
bool MemorySpoolFileExists();
bool MemorySpoolFileLocked();
// Puts the memory file's operations beneath the fault injection.
void UseMemorySpoolFile();

extern const SpoolFileOps kMemorySpoolFileOps;
