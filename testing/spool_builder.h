// SPDX-License-Identifier: Apache-2.0
// Builds spool files for tests, tools and examples, so that each fixture
// reads as the job it describes:
//
//   SpoolBuilder job;
//   job.Prefix("@PJL ENTER\r\n").JobStart().Byte('c', 1).Word('t', 0)
//      .PageSettings({8, 1, 2, 20, 128, 0, 1}).Data('h', 100).End().EndOfJob();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The seven page settings in their record order j, a, b, k, l, M, m.
struct PageSettingValues {
  uint8_t j = 8;
  uint16_t a = 0;
  uint16_t b = 0;
  uint8_t k = 20;
  uint8_t l = 128;
  uint8_t M = 0;
  uint8_t m = 1;
};

struct SpoolBuilder {
  Bytes bytes;

  // Any bytes, as they stand.
  SpoolBuilder& Raw(const Bytes& more);
  SpoolBuilder& Raw(const std::string& more);
  // A prefix: the prefix signature 1B 25, then BODY.
  SpoolBuilder& Prefix(const std::string& body);
  SpoolBuilder& JobStart();
  SpoolBuilder& EndOfJob();
  // A record whose L counts the letter and PAYLOAD.
  SpoolBuilder& Record(uint8_t letter, const Bytes& payload);
  // A record with any L, whatever the payload's length.
  SpoolBuilder& RecordWithLength(uint8_t letter, uint16_t length, const Bytes& payload);
  SpoolBuilder& Byte(uint8_t letter, uint8_t value);   // L = 2
  SpoolBuilder& Word(uint8_t letter, uint16_t value);  // L = 3, low byte first
  SpoolBuilder& Long(uint8_t letter, uint32_t value);  // L = 5, low byte first
  // A page-data record of LENGTH payload bytes, each byte FILL (or a running
  // pattern when FILL is negative).
  SpoolBuilder& Data(uint8_t letter, uint32_t payload_length, int fill = -1);
  // An end-of-page record f with PAYLOAD.
  SpoolBuilder& End(const Bytes& payload = {});
  // The seven page-setting records j, a, b, k, l, M, m.
  SpoolBuilder& PageSettings(const PageSettingValues& values);
  // Body offset of the next byte, counted from the last job-start marker.
  uint32_t BodyOffset() const;

  size_t job_start = 0;
};

// Writes BYTES to PATH; returns false when it cannot.
bool WriteBytesToFile(const std::string& path, const Bytes& bytes);
// Writes BYTES to PATH at file offset HOLE, leaving a sparse hole before
// them, so that a test can put a body near the largest file position without
// using the disk space; returns false when it cannot.
bool WriteBytesAfterHole(const std::string& path, uint32_t hole, const Bytes& bytes);
// Reads the whole of PATH; an empty result when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
// Whether PATH names anything: a file, a folder, a FIFO, a link.
bool Exists(const std::string& path);
