#include "platform/spool_file.h"

const SpoolFileOps* g_spool_file_ops = &kSystemSpoolFileOps;

SpoolFile* OpenSpoolFile(const char* path, uint32_t* error) {
  return g_spool_file_ops->open(path, error);
}

SpoolFile* OpenSpoolFileUnlocked(const char* path, uint32_t* error) {
  return g_spool_file_ops->open_unlocked(path, error);
}

uint32_t SpoolFileSize(SpoolFile* file) { return g_spool_file_ops->size(file); }

uint32_t SeekSpoolFile(SpoolFile* file, int64_t distance, SeekOrigin origin) {
  return g_spool_file_ops->seek(file, distance, origin);
}

int ReadSpoolFile(SpoolFile* file, void* bytes, uint32_t count, uint32_t* read_count) {
  if (!g_spool_file_ops->read_at(file, file->position, bytes, count, read_count)) return 0;
  file->position += *read_count;
  return 1;
}

int ReadSpoolFileAt(SpoolFile* file, uint32_t position, void* bytes, uint32_t count,
                    uint32_t* read_count) {
  return g_spool_file_ops->read_at(file, position, bytes, count, read_count);
}

int LendSpoolFile(SpoolFile* file, SpoolerFileHandle* handle, int64_t* position) {
  return g_spool_file_ops->lend(file, handle, position);
}

void ReturnSpoolFile(SpoolFile* file, uint32_t count) { file->position += count; }

int CloseSpoolFile(SpoolFile* file) { return g_spool_file_ops->close(file); }

int DeleteFileByPath(const char* path, uint32_t* error) {
  return g_spool_file_ops->delete_file(path, error);
}
