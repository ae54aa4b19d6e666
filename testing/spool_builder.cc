// SPDX-License-Identifier: Apache-2.0
#include "testing/spool_builder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// Assembles spool bytes by appending to one vector, with each step returning the builder so that
// calls chain. Typed records go through Record, which works out the length, then RecordWithLength,
// which writes the header, and Raw. JobStart remembers a position from which BodyOffset later
// measures. The free functions move finished bytes to and from disk.
SpoolBuilder& SpoolBuilder::Raw(const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

SpoolBuilder& SpoolBuilder::Raw(const std::string& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

SpoolBuilder& SpoolBuilder::Prefix(const std::string& body) {
  Raw(Bytes{0x1B, 0x25});
  return Raw(body);
}

SpoolBuilder& SpoolBuilder::JobStart() {
  // Taken before the marker is appended, so its three bytes count: BodyOffset right after JobStart
  // is 3.
  job_start = bytes.size();
  return Raw(Bytes{0x1B, 0x27, 0x31});
}

SpoolBuilder& SpoolBuilder::EndOfJob() { return Raw(Bytes{0x1B, 0x00, 0x00}); }

SpoolBuilder& SpoolBuilder::Record(uint8_t letter, const Bytes& payload) {
  // The length includes the letter, so a two-byte payload gives 3; 16 bits leave room for at most
  // 65534 payload bytes.
  return RecordWithLength(letter, static_cast<uint16_t>(payload.size() + 1), payload);
}

SpoolBuilder& SpoolBuilder::RecordWithLength(uint8_t letter, uint16_t length,
                                             const Bytes& payload) {
  // Low byte first: length 0x0102 is written as 02 01. It is not compared with the payload, which
  // lets tests build mismatched records.
  Raw(Bytes{0x1B, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), letter});
  return Raw(payload);
}

SpoolBuilder& SpoolBuilder::Byte(uint8_t letter, uint8_t value) {
  return Record(letter, Bytes{value});
}

SpoolBuilder& SpoolBuilder::Word(uint8_t letter, uint16_t value) {
  return Record(letter,
                Bytes{static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

SpoolBuilder& SpoolBuilder::Long(uint8_t letter, uint32_t value) {
  Bytes payload;
  // Low byte first: 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; i++) payload.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return Record(letter, payload);
}

SpoolBuilder& SpoolBuilder::Data(uint8_t letter, uint32_t payload_length, int fill) {
  Bytes payload(payload_length);
  for (uint32_t i = 0; i < payload_length; i++) {
    // The pattern starts from the size before this record, so it varies with position: at size 10
    // it runs 10, 17, 24.
    payload[i] = fill >= 0 ? static_cast<uint8_t>(fill)
                           : static_cast<uint8_t>((i * 7 + bytes.size()) & 0xFF);
  }
  return Record(letter, payload);
}

SpoolBuilder& SpoolBuilder::End(const Bytes& payload) { return Record('f', payload); }

SpoolBuilder& SpoolBuilder::PageSettings(const PageSettingValues& values) {
  return Byte('j', values.j)
      .Word('a', values.a)
      .Word('b', values.b)
      .Byte('k', values.k)
      .Byte('l', values.l)
      .Byte('M', values.M)
      .Byte('m', values.m);
}

uint32_t SpoolBuilder::BodyOffset() const {
  return static_cast<uint32_t>(bytes.size() - job_start);
}

bool WriteBytesToFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // After a failed open the write does nothing, so this one check covers both.
  return static_cast<bool>(out);
}

bool WriteBytesAfterHole(const std::string& path, uint32_t hole, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Only a write after the seek extends the file; empty BYTES leave it empty, without a hole.
  out.seekp(static_cast<std::streamoff>(hole));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators keep whitespace bytes, which formatted reading would skip.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  // A link counts, whether or not what it points at exists.
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}
