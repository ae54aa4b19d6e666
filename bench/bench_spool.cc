// SPDX-License-Identifier: Apache-2.0
// Writes the spool file of one benchmark case and its shape file, and prints
// what the benchmark needs to know about it, as one line of NAME=VALUE words:
//
//   bench_spool CASE PATH
//   name=raster-collated bytes_in=... bytes_out=... passes=3 fails=0 ...
//
// bytes_out is the exact size of the job that the program must send, worked
// out from the pages as they were written; passes is how many times the
// program reads the pages (once per copy), which the baseline copy repeats;
// shape_target is the time target against the job's shape (0: judged
// against the copy alone); filter=1 marks the case that runs the CUPS filter.
//
// The shape file, PATH.shape, lists what the program does with the spool
// file and the printer, step by step, for baseline_shape (its format is
// described there): a read pass over the whole file, the prefix read once
// more, then every write the program makes, with the same boundaries, in
// the same order. Its writes and copies must add up to bytes_out, worked
// out separately; a shape that does not is an error.
//
// The big files are never held whole: each page is assembled with the
// spool-file builder and appended to the file, so the generator needs one
// page of memory at a time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/spool_builder.h"

namespace {

constexpr uint32_t kMiB = 1024 * 1024;
constexpr uint32_t kRecordHead = 4;
constexpr uint32_t kMaxPayload = 65534;      // L = 65535 counts the letter too
constexpr uint32_t kSendBlock = 512 * 1024;  // the program sends a page's data in such blocks

// The job header's settings that are the same in every case.
constexpr uint8_t kHeaderC = 1;
constexpr uint8_t kHeaderD = 1;
constexpr uint8_t kHeaderV = 0;
constexpr uint8_t kHeaderF = 1;
constexpr uint8_t kHeaderK = 2;
constexpr uint8_t kHeaderL = 3;

// One benchmark case: the job's settings and the shape of its pages.
struct BenchCase {
  const char* name;
  const char* what;
  uint16_t t;  // 1: reverse order
  uint16_t s;  // 1: collated
  uint8_t u;   // non-zero: two pages per sheet
  uint8_t copies;
  uint32_t pages;
  uint32_t records_per_page;  // 0: fill page_bytes with the biggest records
  uint32_t record_payload;
  uint32_t page_bytes;    // record bytes of a page's data, when records_per_page is 0
  uint32_t prefix_bytes;  // 0: no prefix; the signature counts in
  bool job_start;         // false: the file lacks the job-start marker
  double time_target;     // program time / baseline time
  double shape_target;    // program time / shape time; 0: not judged by its shape
  bool filter;            // run through the CUPS filter into a pipe
};

const BenchCase kCases[] = {
    {"raster-collated", "20 pages of 10 MiB, 3 copies collated", 0, 1, 0, 3, 20, 0, 0, 10 * kMiB, 0,
     true, 1.25, 0, false},
    {"small-records", "2000 pages of 500 h records of 60 bytes", 0, 1, 0, 1, 2000, 500, 60, 0, 0,
     true, 1.5, 1.15, false},
    {"big-prefix", "200 MiB job with a 50 MiB prefix", 0, 1, 0, 1, 15, 0, 0, 10 * kMiB, 50 * kMiB,
     true, 1.25, 1.15, false},
    {"no-job-start", "500 MiB without a job-start marker", 0, 1, 0, 1, 50, 0, 0, 10 * kMiB, 0,
     false, 1.5, 0, false},
    {"raster-reverse", "case 1's pages reverse uncollated, 5 copies", 1, 0, 0, 5, 20, 0, 0,
     10 * kMiB, 0, true, 1.25, 0, false},
    {"two-up-copies", "two-up, 1000 pages of 16 KiB, 10 copies collated", 0, 1, 1, 10, 1000, 8,
     2044, 0, 0, true, 1.5, 0, false},
    // For zedron-inspect (bench/inspect.sh), not the program's table.
    {"inspect-500", "500 MiB, 4000 pages of 128 KiB, 2 copies reverse collated", 1, 1, 0, 2, 4000,
     0, 0, 128 * 1024, 0, true, 1.0, 0, false},
    {"filter-pipe", "case 1's pages, 1 copy, zedrontoraw into a pipe", 0, 1, 0, 1, 20, 0, 0,
     10 * kMiB, 0, true, 1.25, 0, true},
};
constexpr int kCaseCount = sizeof(kCases) / sizeof(kCases[0]);

// A device-control prefix and trailer of the kind a driver wraps a job in.
const char kPrefixText[] = "-12345X@PJL JOB NAME=\"bench\"\r\n@PJL ENTER LANGUAGE=ZEDRON\r\n";
const char kTrailerText[] = "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X";

// What the page sequencer needs of a page to work out the size of its output.
struct PageModel {
  PageSettingValues settings;
  uint64_t data_start = 0;  // body offsets
  uint64_t data_end = 0;
};

// The file being written, with the running body offset and a watch on the
// two markers that the section search looks for, so that no page data can
// pass for one by chance.
struct SpoolWriter {
  std::FILE* file = nullptr;
  uint64_t size = 0;
  uint64_t body_start = 0;
  bool body_started = false;
  uint8_t last[2] = {0, 0};  // the two bytes written last, for markers across pieces
  uint64_t job_starts = 0;
  uint64_t end_markers = 0;
};

// Appends BYTES to the file and counts the markers they complete.
bool AppendBytes(SpoolWriter* writer, const Bytes& bytes) {
  for (size_t i = 0; i < bytes.size(); i++) {
    uint8_t a = i >= 2 ? bytes[i - 2] : (i == 1 ? writer->last[1] : writer->last[0]);
    uint8_t b = i >= 1 ? bytes[i - 1] : writer->last[1];
    uint8_t c = bytes[i];
    if (writer->size + i >= 2 && a == 0x1B) {
      if (b == 0x27 && c == 0x31) writer->job_starts++;
      if (b == 0x00 && c == 0x00) writer->end_markers++;
    }
  }
  if (bytes.size() >= 2) {
    writer->last[0] = bytes[bytes.size() - 2];
    writer->last[1] = bytes[bytes.size() - 1];
  } else if (bytes.size() == 1) {
    writer->last[0] = writer->last[1];
    writer->last[1] = bytes[0];
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), writer->file) != bytes.size()) {
    return false;
  }
  writer->size += bytes.size();
  return true;
}

// Body offset of the next byte to be written.
uint64_t BodyOffset(const SpoolWriter& writer) { return writer.size - writer.body_start; }

// Appends page-data records h whose heads and payloads make RECORD_BYTES in
// all, each as big as a record can be.
void AddBigRecords(SpoolBuilder* page, uint32_t record_bytes) {
  uint32_t left = record_bytes;
  while (left > 0) {
    uint32_t take = left < kRecordHead + kMaxPayload ? left : kRecordHead + kMaxPayload;
    // Never leave less than a record head for the last record.
    if (left - take > 0 && left - take < kRecordHead) take -= kRecordHead;
    page->Data('h', take - kRecordHead);
    left -= take;
  }
}

// The settings of page NUMBER: b moves every ten pages, so that the pages
// send a change record now and then, as real jobs do.
PageSettingValues SettingsOfPage(uint32_t number) {
  PageSettingValues values;
  values.j = 8;
  values.a = 4960;
  values.b = static_cast<uint16_t>(7016 + number / 10);
  values.k = 20;
  values.l = 128;
  values.M = 0;
  values.m = 1;
  return values;
}

// The change records that the sequencer sends, one write each, before a
// page with settings NOW after one with settings BEFORE.
std::vector<Bytes> ChangeRecords(const PageSettingValues& now, const PageSettingValues& before) {
  std::vector<Bytes> records;
  if (now.j != before.j) records.push_back(SpoolBuilder().Byte('j', now.j).bytes);
  if (now.a != before.a) records.push_back(SpoolBuilder().Word('a', now.a).bytes);
  if (now.b != before.b) records.push_back(SpoolBuilder().Word('b', now.b).bytes);
  if (now.k != before.k) records.push_back(SpoolBuilder().Byte('k', now.k).bytes);
  if (now.l != before.l) records.push_back(SpoolBuilder().Byte('l', now.l).bytes);
  if (now.M != before.M) records.push_back(SpoolBuilder().Byte('M', now.M).bytes);
  if (now.m != before.m) records.push_back(SpoolBuilder().Byte('m', now.m).bytes);
  return records;
}

// Size of the change records before a page with settings NOW after BEFORE.
uint64_t ChangeBytes(const PageSettingValues& now, const PageSettingValues& before) {
  uint64_t bytes = 0;
  for (const Bytes& record : ChangeRecords(now, before)) bytes += record.size();
  return bytes;
}

// Size of what the page sequencer sends for ENTRIES in the case's order:
// per group the 37-byte setup block, C and D; per page sent p and its data;
// change records where the settings move. No page here has a g.
uint64_t SequencerBytes(const BenchCase& job, const std::vector<PageModel>& entries) {
  const uint64_t kGroup = 37 + 4 + 4;
  const uint64_t kPageOpen = 4;
  uint64_t copies = job.copies;
  uint64_t data = 0;
  uint64_t changes = 0;
  for (size_t e = 0; e < entries.size(); e++) {
    data += kPageOpen + (entries[e].data_end - entries[e].data_start);
    // Forward or reverse, the neighbours are the same pairs.
    if (e > 0) changes += ChangeBytes(entries[e].settings, entries[e - 1].settings);
  }
  if (job.s == 1) return copies * (kGroup + data + changes);
  return kGroup + copies * data + changes;
}

// Folds the pages two per sheet, as the scanner does for a two-up job.
std::vector<PageModel> FoldPages(const std::vector<PageModel>& pages) {
  std::vector<PageModel> sheets;
  for (size_t i = 0; i < pages.size(); i += 2) {
    PageModel sheet = pages[i];
    if (i + 1 < pages.size()) sheet.data_end = pages[i + 1].data_end;
    sheets.push_back(sheet);
  }
  return sheets;
}

// The shape file being written, with the bytes its writes and copies send.
struct ShapeWriter {
  std::FILE* file = nullptr;
  uint64_t bytes_out = 0;
};

// A read pass over LENGTH bytes of the spool file from OFFSET.
void ShapeRead(ShapeWriter* shape, uint64_t offset, uint64_t length) {
  std::fprintf(shape->file, "r %llu %llu\n", static_cast<unsigned long long>(offset),
               static_cast<unsigned long long>(length));
}

// One write of BYTES.
void ShapeWrite(ShapeWriter* shape, const Bytes& bytes) {
  std::fputs("w ", shape->file);
  for (uint8_t byte : bytes) std::fprintf(shape->file, "%02X", byte);
  std::fputc('\n', shape->file);
  shape->bytes_out += bytes.size();
}

// One copy of LENGTH bytes of the spool file from OFFSET, as the program
// sends the prefix and the trailer.
void ShapeCopy(ShapeWriter* shape, uint64_t offset, uint64_t length) {
  std::fprintf(shape->file, "c %llu %llu\n", static_cast<unsigned long long>(offset),
               static_cast<unsigned long long>(length));
  shape->bytes_out += length;
}

// A group's start: the setup block of ENTRY's seven settings in one write,
// then C.
void ShapeGroupStart(ShapeWriter* shape, const PageModel& entry) {
  ShapeWrite(shape, SpoolBuilder().PageSettings(entry.settings).bytes);
  ShapeWrite(shape, SpoolBuilder().Record('C', {}).bytes);
}

// One page: p, then its data (body offsets from BODY_START) in copies of
// one send block each, the last one shorter.
void ShapePage(ShapeWriter* shape, const PageModel& entry, uint64_t body_start) {
  ShapeWrite(shape, SpoolBuilder().Record('p', {}).bytes);
  uint64_t offset = body_start + entry.data_start;
  uint64_t left = entry.data_end - entry.data_start;
  do {
    uint64_t piece = left < kSendBlock ? left : kSendBlock;
    ShapeCopy(shape, offset, piece);
    offset += piece;
    left -= piece;
  } while (left > 0);
}

// The entry sent at position INDEX of a pass over ENTRIES, forward or not.
const PageModel& EntryAt(const std::vector<PageModel>& entries, bool forward, size_t index) {
  return entries[forward ? index : entries.size() - 1 - index];
}

// The change records before the entry at position INDEX (not the first) of
// a pass over ENTRIES, one write each.
void ShapeChanges(ShapeWriter* shape, const std::vector<PageModel>& entries, bool forward,
                  size_t index) {
  for (const Bytes& record : ChangeRecords(EntryAt(entries, forward, index).settings,
                                           EntryAt(entries, forward, index - 1).settings)) {
    ShapeWrite(shape, record);
  }
}

// What the page sequencer sends for ENTRIES in the case's order: collated,
// one group per copy (setup block, C, the pages with their change records,
// D); uncollated, one group in which each page goes out COPIES times in a
// row, its change records before the first.
void ShapePages(ShapeWriter* shape, const BenchCase& job, const std::vector<PageModel>& entries,
                uint64_t body_start) {
  const bool forward = job.t != 1;
  const Bytes group_end = SpoolBuilder().Record('D', {}).bytes;
  if (job.s != 1) {
    ShapeGroupStart(shape, EntryAt(entries, forward, 0));
    for (size_t index = 0; index < entries.size(); index++) {
      const PageModel& entry = EntryAt(entries, forward, index);
      if (index > 0) ShapeChanges(shape, entries, forward, index);
      for (uint32_t copy = 0; copy < job.copies; copy++) ShapePage(shape, entry, body_start);
    }
    ShapeWrite(shape, group_end);
    return;
  }
  for (uint32_t copy = 0; copy < job.copies; copy++) {
    for (size_t index = 0; index < entries.size(); index++) {
      const PageModel& entry = EntryAt(entries, forward, index);
      if (index == 0) {
        ShapeGroupStart(shape, entry);
      } else {
        ShapeChanges(shape, entries, forward, index);
      }
      ShapePage(shape, entry, body_start);
    }
    ShapeWrite(shape, group_end);
  }
}

// The spool file's layout, as the shape needs it.
struct SpoolLayout {
  uint64_t size = 0;
  uint64_t prefix_bytes = 0;  // also where the body starts
  uint64_t trailer_bytes = 0;
};

// Writes the shape of case JOB, whose file LAYOUT holds ENTRIES, to PATH:
// the read pass over the whole file (the program reads every record head
// before it sends anything; a file without the job-start marker is searched
// whole), the prefix read once more (the marker search reads it before the
// copy does), then the program's writes: the prefix, the job header in its
// four writes (the copy record asks for one copy), the pages, the
// end-of-job marker and the trailer. Returns 1 with the bytes the writes
// and copies send in *BYTES_OUT, or 0 when the file cannot be written.
int WriteShape(const BenchCase& job, const SpoolLayout& layout,
               const std::vector<PageModel>& entries, const std::string& path,
               uint64_t* bytes_out) {
  ShapeWriter shape;
  shape.file = std::fopen(path.c_str(), "w");
  if (shape.file == nullptr) return 0;
  ShapeRead(&shape, 0, layout.size);
  if (job.job_start) {
    if (layout.prefix_bytes > 0) {
      ShapeRead(&shape, 0, layout.prefix_bytes);
      ShapeCopy(&shape, 0, layout.prefix_bytes);
    }
    ShapeWrite(
        &shape,
        SpoolBuilder().JobStart().Byte('c', kHeaderC).Word('t', job.t).Word('s', job.s).bytes);
    ShapeWrite(&shape, SpoolBuilder().Byte('o', 1).bytes);
    ShapeWrite(&shape, SpoolBuilder()
                           .Byte('d', kHeaderD)
                           .Byte('u', job.u)
                           .Byte('v', kHeaderV)
                           .Byte('F', kHeaderF)
                           .bytes);
    ShapeWrite(&shape, SpoolBuilder().Byte('K', kHeaderK).Byte('L', kHeaderL).bytes);
    ShapePages(&shape, job, entries, layout.prefix_bytes);
    ShapeWrite(&shape, SpoolBuilder().EndOfJob().bytes);
    if (layout.trailer_bytes > 0) {
      ShapeCopy(&shape, layout.size - layout.trailer_bytes, layout.trailer_bytes);
    }
  }
  bool written = !std::ferror(shape.file);
  if (std::fclose(shape.file) != 0 || !written) return 0;
  *bytes_out = shape.bytes_out;
  return 1;
}

// Writes case JOB to PATH and prints its figures. Returns 1, or 0 when the
// file cannot be written.
int WriteCase(const BenchCase& job, const char* path) {
  SpoolWriter writer;
  writer.file = std::fopen(path, "wb");
  if (writer.file == nullptr) {
    std::fprintf(stderr, "bench_spool: cannot create %s\n", path);
    return 0;
  }
  uint64_t prefix_bytes = 0;
  uint64_t trailer_bytes = 0;

  // The prefix: the signature, then text; a big one goes in 1 MiB pieces.
  if (job.job_start) {
    SpoolBuilder prefix;
    prefix.Prefix(kPrefixText);
    if (!AppendBytes(&writer, prefix.bytes)) return 0;
    std::string filler;
    while (writer.size < job.prefix_bytes) {
      uint64_t left = job.prefix_bytes - writer.size;
      filler.assign(left < kMiB ? left : kMiB, 'P');
      for (size_t i = 0; i + 1 < filler.size(); i += 64) filler[i] = '\n';
      if (!AppendBytes(&writer, SpoolBuilder().Raw(filler).bytes)) return 0;
    }
    prefix_bytes = writer.size;
  }

  // The job header; a malformed file carries everything but the marker.
  SpoolBuilder header;
  if (job.job_start) header.JobStart();
  header.Byte('c', kHeaderC).Word('t', job.t).Word('s', job.s).Byte('o', job.copies);
  header.Byte('d', kHeaderD).Byte('u', job.u).Byte('v', kHeaderV).Byte('F', kHeaderF);
  header.Byte('K', kHeaderK).Byte('L', kHeaderL);
  writer.body_start = writer.size;
  if (!AppendBytes(&writer, header.bytes)) return 0;

  // The pages, one builder each: the seven settings, the data records, f.
  std::vector<PageModel> pages;
  for (uint32_t number = 0; number < job.pages; number++) {
    SpoolBuilder page;
    PageModel model;
    model.settings = SettingsOfPage(number);
    page.PageSettings(model.settings);
    uint32_t data_from = static_cast<uint32_t>(page.bytes.size());
    if (job.records_per_page > 0) {
      for (uint32_t r = 0; r < job.records_per_page; r++) page.Data('h', job.record_payload);
    } else {
      AddBigRecords(&page, job.page_bytes);
    }
    page.End();
    model.data_start = BodyOffset(writer) + data_from;
    model.data_end = BodyOffset(writer) + page.bytes.size();
    pages.push_back(model);
    if (!AppendBytes(&writer, page.bytes)) return 0;
  }

  if (job.job_start) {
    if (!AppendBytes(&writer, SpoolBuilder().EndOfJob().bytes)) return 0;
    uint64_t before = writer.size;
    if (!AppendBytes(&writer, SpoolBuilder().Raw(std::string(kTrailerText)).bytes)) return 0;
    trailer_bytes = writer.size - before;
  }
  if (std::fclose(writer.file) != 0) {
    std::fprintf(stderr, "bench_spool: cannot write %s\n", path);
    return 0;
  }

  // A marker inside the data would change the job the program sees.
  uint64_t want_markers = job.job_start ? 1 : 0;
  if (writer.job_starts != want_markers || writer.end_markers != want_markers) {
    std::fprintf(stderr, "bench_spool: stray markers in %s (%llu job starts, %llu ends)\n", path,
                 static_cast<unsigned long long>(writer.job_starts),
                 static_cast<unsigned long long>(writer.end_markers));
    return 0;
  }

  // The job the program sends: the prefix, the rebuilt header (55 bytes
  // with copy letter o and no optional setting), the pages with their
  // copies, the end-of-job marker and the trailer. A file without the
  // marker fails before anything is sent.
  uint64_t bytes_out = 0;
  const std::vector<PageModel> entries = job.u != 0 ? FoldPages(pages) : pages;
  if (job.job_start)
    bytes_out = prefix_bytes + 55 + SequencerBytes(job, entries) + 3 + trailer_bytes;

  // The shape, written step by step, must send the same bytes.
  SpoolLayout layout;
  layout.size = writer.size;
  layout.prefix_bytes = prefix_bytes;
  layout.trailer_bytes = trailer_bytes;
  const std::string shape_path = std::string(path) + ".shape";
  uint64_t shape_bytes = 0;
  if (!WriteShape(job, layout, entries, shape_path, &shape_bytes)) {
    std::fprintf(stderr, "bench_spool: cannot write %s\n", shape_path.c_str());
    return 0;
  }
  if (shape_bytes != bytes_out) {
    std::fprintf(stderr, "bench_spool: the shape sends %llu bytes, the job %llu\n",
                 static_cast<unsigned long long>(shape_bytes),
                 static_cast<unsigned long long>(bytes_out));
    return 0;
  }
  std::printf(
      "name=%s bytes_in=%llu bytes_out=%llu passes=%u fails=%d prefix=%llu time_target=%.2f "
      "shape_target=%.2f filter=%d what=%s\n",
      job.name, static_cast<unsigned long long>(writer.size),
      static_cast<unsigned long long>(bytes_out), job.job_start ? job.copies : 1u,
      job.job_start ? 0 : 1, static_cast<unsigned long long>(prefix_bytes), job.time_target,
      job.shape_target, job.filter ? 1 : 0, job.what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A PATH that looks like an option is refused rather than written.
  if (argc != 3 || argv[2][0] == '-' || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: bench_spool CASE PATH   (CASE 1 to %d; also writes PATH.shape)\n",
                 kCaseCount);
    return 2;
  }
  int number = std::atoi(argv[1]);
  if (number < 1 || number > kCaseCount) {
    std::fprintf(stderr, "bench_spool: no case %s\n", argv[1]);
    return 2;
  }
  return WriteCase(kCases[number - 1], argv[2]) ? 0 : 1;
}
