// SPDX-License-Identifier: Apache-2.0
// Writes the seed corpus of the send fuzz target into the folder named by the
// first argument: one file per seed, its first byte the run's choices (see
// send_fuzz.cc), the rest a spool file made with the spool-file builder.
// Run it again after changing a seed and commit the folder fuzz/corpus.
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/spool_builder.h"

namespace {

// The first byte of an input.
constexpr uint8_t kOlderKeep = 0x00;
constexpr uint8_t kNtKeep = 0x01;
constexpr uint8_t kOlderDelete = 0x02;
constexpr uint8_t kNtDelete = 0x03;
constexpr uint8_t FailWrite(int write) { return static_cast<uint8_t>((32 + write) << 2 | 2); }
constexpr uint8_t FailRead(int read) { return static_cast<uint8_t>((48 + read) << 2 | 2); }

struct Seed {
  std::string name;
  uint8_t choice;
  Bytes spool;
};

// The job header of a typical job, with setting s and t and COPIES copies.
SpoolBuilder& TypicalHeader(SpoolBuilder& job, uint16_t t, uint16_t s, uint8_t copies) {
  return job.Byte('c', 1)
      .Word('t', t)
      .Word('s', s)
      .Byte('o', copies)
      .Byte('d', 1)
      .Byte('u', 0)
      .Byte('v', 0)
      .Byte('F', 3)
      .Byte('K', 4)
      .Byte('L', 5);
}

// A prefix, a job of two pages that differ in a, and a trailer.
Bytes TypicalJob() {
  SpoolBuilder job;
  job.Prefix("@PJL JOB\r\n").JobStart();
  TypicalHeader(job, 0, 1, 2);
  job.PageSettings({8, 1, 2, 20, 128, 0, 1}).Data('h', 40).Data('h', 12).End();
  job.Word('a', 7).Data('h', 30).End();
  job.EndOfJob().Raw(std::string("@PJL EOJ\r\n"));
  return job.bytes;
}

// Three pages that differ in every setting, with g values, in the order
// that T and S select, with copies from an O record.
Bytes OrderedJob(uint16_t t, uint16_t s) {
  SpoolBuilder job;
  job.JobStart().Byte('c', 2).Word('t', t).Word('s', s).Word('O', 3);
  job.PageSettings({1, 2, 3, 4, 5, 6, 7}).Long('g', 65536).Data('h', 20).End();
  job.PageSettings({8, 9, 10, 11, 12, 13, 14}).Data('q', 8).End(Bytes{1, 2});
  job.Byte('j', 9).Long('g', 7).Data('h', 5).Data('q', 6).End();
  job.EndOfJob();
  return job.bytes;
}

// Every optional header record: A B G H I N R w x.
Bytes OptionalRecordsJob() {
  SpoolBuilder job;
  job.Prefix("PRE").JobStart();
  TypicalHeader(job, 0, 0, 1);
  job.Byte('G', 9).Byte('w', 1).Byte('x', 128).Byte('B', 2).Byte('R', 3);
  job.Record('A', Bytes{'a', 'b', 'c'}).Record('H', Bytes{'h'}).Record('I', Bytes{});
  job.Record('N', Bytes{'n', 'n'});
  job.PageSettings({}).Data('h', 16).End().EndOfJob().Raw(std::string("POST"));
  return job.bytes;
}

// Text records longer than their buffers.
Bytes LongTextJob() {
  SpoolBuilder job;
  job.JobStart().Record('A', Bytes(40, 'a')).Record('H', Bytes(130, 'h'));
  job.Record('I', Bytes(20, 'i')).Record('N', Bytes(300, 'n'));
  job.PageSettings({}).Data('h', 4).End().EndOfJob();
  return job.bytes;
}

// Records whose lengths differ from the expected ones, and unknown letters.
Bytes OddLengthsJob() {
  SpoolBuilder job;
  job.JobStart().RecordWithLength('c', 1, {}).RecordWithLength('x', 3, {1, 2});
  job.RecordWithLength('t', 4, {1, 2, 3}).Record('Z', Bytes(9, 'z')).Byte('o', 0);
  job.RecordWithLength('j', 3, {1, 2}).RecordWithLength('a', 2, {5}).Word('b', 1);
  job.Byte('k', 1).Byte('l', 1).Byte('M', 1).Byte('m', 1).Data('h', 3).End().EndOfJob();
  return job.bytes;
}

// Two-up folding of three pages.
Bytes TwoUpJob() {
  SpoolBuilder job;
  job.JobStart().Byte('u', 1).Byte('o', 2);
  job.PageSettings({}).Data('h', 10).End();
  job.Word('a', 5).Data('h', 11).End();
  job.Byte('m', 2).Data('q', 12).End();
  job.EndOfJob();
  return job.bytes;
}

// The look-ahead after a q record: a bare f, an h with L = 257, a j taken
// in as page data, an f with two payload bytes, the end-of-job marker.
Bytes LookAheadJob() {
  SpoolBuilder job;
  job.JobStart().PageSettings({});
  job.Data('q', 5).End();
  job.Data('q', 5).Data('h', 256).End();
  job.Data('q', 5).Byte('j', 3).Data('h', 2).End();
  job.Data('q', 5).End(Bytes{7, 7}).Data('h', 1).End();
  job.Data('q', 5).EndOfJob();
  return job.bytes;
}

// A job passed through: s with a non-zero high byte.
Bytes PassThroughJob() {
  SpoolBuilder job;
  job.Prefix("PASS").JobStart().Word('s', 0x0100).Word('t', 1);
  job.PageSettings({}).Data('h', 50).End().EndOfJob().Raw(std::string("TAIL"));
  return job.bytes;
}

// Bytes before the job-start marker without the prefix signature.
Bytes UnsignedPrefixJob() {
  SpoolBuilder job;
  job.Raw(std::string("JUNK...")).JobStart().PageSettings({}).Data('h', 2).End().EndOfJob();
  return job.bytes;
}

// Two end-of-job markers: the later one defines the trailer.
Bytes TwoEndMarkersJob() {
  SpoolBuilder job;
  job.JobStart().PageSettings({}).Data('h', 2).End().EndOfJob();
  job.Raw(std::string("MIDDLE")).EndOfJob().Raw(std::string("END"));
  return job.bytes;
}

// A first page without its m record.
Bytes MissingSettingJob() {
  SpoolBuilder job;
  job.JobStart().Byte('j', 1).Word('a', 1).Word('b', 1).Byte('k', 1).Byte('l', 1).Byte('M', 1);
  job.Data('h', 2).End().EndOfJob();
  return job.bytes;
}

// A job header that the end-of-job marker ends, with a trailer.
Bytes NoPageDataJob() {
  SpoolBuilder job;
  job.JobStart().Byte('c', 1).PageSettings({}).EndOfJob().Raw(std::string("T"));
  return job.bytes;
}

// A page-setting record inside a page's data.
Bytes SettingInsideDataJob() {
  SpoolBuilder job;
  job.JobStart().PageSettings({}).Data('h', 2).Byte('j', 2).End().EndOfJob();
  return job.bytes;
}

// A record head without its escape byte.
Bytes BadEscapeJob() {
  SpoolBuilder job;
  job.JobStart().Raw(Bytes{0x20, 0x02, 0x00, 'c', 1}).PageSettings({}).Data('h', 1).End();
  job.EndOfJob();
  return job.bytes;
}

// More pages than the table holds.
Bytes ManyPagesJob() {
  SpoolBuilder job;
  job.JobStart().PageSettings({});
  for (int page = 0; page < 5001; page++) job.Data('h', 0).End();
  job.EndOfJob();
  return job.bytes;
}

// A page whose data crosses the 64 KiB blocks in which the body is read.
Bytes WidePageJob() {
  SpoolBuilder job;
  job.JobStart().PageSettings({}).Data('h', 65000).Data('h', 1200).End().EndOfJob();
  return job.bytes;
}

// Copy count 0 from an O record, in a collated order.
Bytes NoCopiesJob() {
  SpoolBuilder job;
  job.JobStart().Word('s', 1).Word('O', 0).PageSettings({}).Data('h', 3).End().EndOfJob();
  return job.bytes;
}

// The most copies an O record can ask for, of three pages: more writes than
// the fuzz target lets one input make.
Bytes ManyCopiesJob() {
  SpoolBuilder job;
  job.JobStart().Word('O', 0xFFFF).PageSettings({}).Data('h', 1).End();
  job.Data('h', 1).End().Data('h', 1).End().EndOfJob();
  return job.bytes;
}

Bytes Truncated(Bytes bytes, size_t keep) {
  bytes.resize(keep < bytes.size() ? keep : bytes.size());
  return bytes;
}

std::vector<Seed> Seeds() {
  return {
      {"typical-older-delete", kOlderDelete, TypicalJob()},
      {"typical-nt-keep", kNtKeep, TypicalJob()},
      {"minimal-marker-only", kOlderKeep, Bytes{0x1B, 0x27, 0x31}},
      {"order-forward-uncollated", kOlderDelete, OrderedJob(0, 0)},
      {"order-forward-collated", kNtDelete, OrderedJob(0, 1)},
      {"order-reverse-uncollated", kOlderDelete, OrderedJob(1, 0)},
      {"order-reverse-collated", kNtKeep, OrderedJob(1, 1)},
      {"optional-records", kOlderDelete, OptionalRecordsJob()},
      {"long-texts", kNtDelete, LongTextJob()},
      {"odd-lengths", kOlderDelete, OddLengthsJob()},
      {"two-up", kOlderDelete, TwoUpJob()},
      {"look-ahead", kNtDelete, LookAheadJob()},
      {"pass-through", kOlderDelete, PassThroughJob()},
      {"unsigned-prefix", kOlderDelete, UnsignedPrefixJob()},
      {"two-end-markers", kOlderKeep, TwoEndMarkersJob()},
      {"missing-setting", kOlderDelete, MissingSettingJob()},
      {"no-page-data", kOlderDelete, NoPageDataJob()},
      {"setting-inside-data", kOlderDelete, SettingInsideDataJob()},
      {"bad-escape", kNtDelete, BadEscapeJob()},
      {"truncated", kOlderDelete, Truncated(TypicalJob(), 60)},
      {"empty", kOlderDelete, Bytes{}},
      {"many-pages", kOlderDelete, ManyPagesJob()},
      {"wide-page", kOlderDelete, WidePageJob()},
      {"no-copies", kNtDelete, NoCopiesJob()},
      {"many-copies", kOlderDelete, ManyCopiesJob()},
      {"fail-write-prefix", FailWrite(0), TypicalJob()},
      {"fail-write-page", FailWrite(6), TypicalJob()},
      {"fail-write-optional", FailWrite(9), OptionalRecordsJob()},
      {"fail-write-pass-through", FailWrite(0), PassThroughJob()},
      {"fail-read-locate", FailRead(0), TypicalJob()},
      {"fail-read-page", FailRead(7), TypicalJob()},
      {"fail-read-trailer", FailRead(10), TypicalJob()},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // A FOLDER that looks like an option is refused rather than written into.
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    fprintf(stderr, "usage: make_corpus FOLDER\n");
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    // Filled in place: GCC 12 at -O2 takes the insert behind a one-byte
    // vector for an out-of-bounds copy (-Warray-bounds) and fails the build.
    Bytes input(seed.spool.size() + 1);
    input[0] = seed.choice;
    std::copy(seed.spool.begin(), seed.spool.end(), input.begin() + 1);
    std::string path = std::string(argv[1]) + "/" + seed.name;
    if (!WriteBytesToFile(path, input)) {
      fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
