// SPDX-License-Identifier: Apache-2.0
#include "testing/spool_file_faults.h"

// The wrappers consult one shared record of faults, then report a failure or forward to the table
// beneath. That table is reached through a pointer read anew on each call, so a test can swap it
// between calls. Static initialization makes this table the program's, through the initializer of
// kInstalled.
SpoolFileFaults g_spool_file_faults;
const SpoolFileOps* g_spool_file_ops_beneath = &kSystemSpoolFileOps;

namespace {

const SpoolFileOps& System() { return *g_spool_file_ops_beneath; }

// Counts a call of one kind and tells whether the test asked it to fail.
bool InjectedFault(int* counter, int fail_at) {
  // Unarmed calls return before the counter moves, so set-up work done before arming does not
  // shift the numbering.
  if (!g_spool_file_faults.armed) return false;
  // The count before the increment is compared: with fail_at 2, calls 0 and 1 pass, the third
  // fails and later ones pass again.
  return (*counter)++ == fail_at;
}

SpoolFile* OpenFaulty(const char* path, uint32_t* error) {
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_open) {
    *error = g_spool_file_faults.open_error;
    return nullptr;
  }
  return System().open(path, error);
}

SpoolFile* OpenUnlockedFaulty(const char* path, uint32_t* error) {
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_open) {
    *error = g_spool_file_faults.open_error;
    return nullptr;
  }
  return System().open_unlocked(path, error);
}

uint32_t SizeFaulty(SpoolFile* file) {
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_size) return kInvalidSize;
  return System().size(file);
}

uint32_t SeekFaulty(SpoolFile* file, int64_t distance, SeekOrigin origin) {
  if (InjectedFault(&g_spool_file_faults.seeks, g_spool_file_faults.fail_seek)) {
    return kInvalidPosition;
  }
  return System().seek(file, distance, origin);
}

int ReadAtFaulty(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                 uint32_t* read_count) {
  *read_count = 0;
  // The count is already zero here, so an injected failure reports no bytes read.
  if (InjectedFault(&g_spool_file_faults.reads, g_spool_file_faults.fail_read)) return 0;
  return System().read_at(file, position, bytes, count, read_count);
}

int LendFaulty(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position) {
  if (InjectedFault(&g_spool_file_faults.reads, g_spool_file_faults.fail_read)) return 0;
  return System().lend(file, handle, position);
}

int CloseFaulty(SpoolFile* file) {
  // The close beneath runs first, so an injected failure changes only the result and the file is
  // not left open.
  int result = System().close(file);
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_close) return 0;
  return result;
}

int DeleteFaulty(const char* path, uint32_t* error) {
  // An injected failure returns before the call beneath, so the file stays on disk.
  if (g_spool_file_faults.armed && g_spool_file_faults.fail_delete) {
    *error = g_spool_file_faults.delete_error;
    return 0;
  }
  return System().delete_file(path, error);
}

}  // namespace

const SpoolFileOps kFaultySpoolFileOps = {
    .open = OpenFaulty,
    .open_unlocked = OpenUnlockedFaulty,
    .size = SizeFaulty,
    .seek = SeekFaulty,
    .read_at = ReadAtFaulty,
    .lend = LendFaulty,
    .close = CloseFaulty,
    .delete_file = DeleteFaulty,
};

namespace {

// Unarmed, the faulty operations are the system's: tests arm them when they
// want a failure.
const bool kInstalled = (g_spool_file_ops = &kFaultySpoolFileOps, true);

}  // namespace
