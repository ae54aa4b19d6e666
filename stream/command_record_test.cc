// SPDX-License-Identifier: Apache-2.0
#include "stream/command_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/test_support.h"

namespace {

// A heap copy of exactly BYTES, so that the sanitizer sees a read past it.
std::unique_ptr<uint8_t[]> Exactly(const Bytes& bytes) {
  // The array form of unique_ptr releases with delete[], which new[] requires. The elements start
  // uninitialised, so the loop below has to fill each one.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  for (size_t i = 0; i < bytes.size(); i++) copy[i] = bytes[i];
  return copy;
}

// Each pair is checked in both directions against written-out bytes. A round trip alone would pass
// if encoder and decoder swapped the bytes alike; 0x1234 must become 34 12.
TEST(CommandRecordTest, WordsAreLittleEndian) {
  ResetProcessState();
  struct {
    uint16_t value;
    // In memory order, the lowest address first.
    Bytes bytes;
  } const kCases[] = {
      {0x0000, {0x00, 0x00}}, {0x0001, {0x01, 0x00}}, {0x0100, {0x00, 0x01}},
      {0x1234, {0x34, 0x12}}, {0x00FF, {0xFF, 0x00}}, {0xFF00, {0x00, 0xFF}},
      {0x8001, {0x01, 0x80}}, {0xFFFF, {0xFF, 0xFF}},
  };
  for (const auto& c : kCases) {
    // A failure names the value in decimal, so the 0x1234 case shows as 4660.
    SCOPED_TRACE(c.value);
    std::unique_ptr<uint8_t[]> in = Exactly(c.bytes);
    EXPECT_EQ(DecodeWord(in.get()), c.value);
    // Two bytes and no more, so a third byte written would leave the allocation.
    std::unique_ptr<uint8_t[]> out(new uint8_t[2]);
    EncodeWord(out.get(), c.value);
    EXPECT_EQ(Bytes(out.get(), out.get() + 2), c.bytes);
  }
}

// The values with the top bit set, such as 0x80000000, need each byte widened to an unsigned
// 32-bit number before the shift by 24; 0x00FF00FF shows up bytes that land in a neighbour's
// place.
TEST(CommandRecordTest, LongsAreLittleEndian) {
  ResetProcessState();
  struct {
    uint32_t value;
    Bytes bytes;
  } const kCases[] = {
      {0x00000000, {0x00, 0x00, 0x00, 0x00}}, {0x00000001, {0x01, 0x00, 0x00, 0x00}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}}, {0x80000000, {0x00, 0x00, 0x00, 0x80}},
      {0x000000FF, {0xFF, 0x00, 0x00, 0x00}}, {0xFF000000, {0x00, 0x00, 0x00, 0xFF}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x00FF00FF, {0xFF, 0x00, 0xFF, 0x00}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    std::unique_ptr<uint8_t[]> in = Exactly(c.bytes);
    // Decoding comes from the table's bytes, not from the encoder's output, so a failure here
    // points at the decoder alone.
    EXPECT_EQ(DecodeLong(in.get()), c.value);
    std::unique_ptr<uint8_t[]> out(new uint8_t[4]);
    EncodeLong(out.get(), c.value);
    EXPECT_EQ(Bytes(out.get(), out.get() + 4), c.bytes);
  }
}

// Decoding judges nothing: a wrong escape, L = 0 and a zero letter all come back as they stand,
// and callers have to check them. The bytes 41 34 12 00 load as 0x00123441, which gives escape
// 0x41, length 0x1234 and letter 0.
TEST(CommandRecordTest, RecordHeadIsTakenApartByBytes) {
  ResetProcessState();
  struct {
    Bytes bytes;
    uint8_t escape;
    uint16_t length;
    uint8_t letter;
  } const kCases[] = {
      {{0x1B, 0x02, 0x00, 'c'}, 0x1B, 2, 'c'},        {{0x1B, 0x01, 0x00, 'p'}, 0x1B, 1, 'p'},
      {{0x1B, 0x00, 0x01, 'h'}, 0x1B, 256, 'h'},      {{0x1B, 0xFF, 0xFF, 'q'}, 0x1B, 0xFFFF, 'q'},
      {{0x1B, 0x00, 0x00, 0x1B}, 0x1B, 0, 0x1B},  // the end-of-job marker and the next byte
      {{0x41, 0x34, 0x12, 0x00}, 0x41, 0x1234, 0x00},
  };
  for (const auto& c : kCases) {
    // Four bytes are all a head has, so the decoder must not look on into a payload.
    std::unique_ptr<uint8_t[]> in = Exactly(c.bytes);
    RecordHead head = DecodeRecordHead(in.get());
    EXPECT_EQ(head.escape, c.escape);
    EXPECT_EQ(head.length, c.length);
    EXPECT_EQ(head.letter, c.letter);
  }
}

// The returned count matters as much as the bytes, since a caller can advance by it to the next
// record. It equals L + 3 when the payload is written too: the word record has L = 3 and fills 6
// bytes. A head alone returns 4 whatever its L, as the 0x1234 case shows.
TEST(CommandRecordTest, RecordWritersFillExactlyTheRecord) {
  ResetProcessState();
  struct {
    const char* name;
    // The lambdas capture nothing, so they convert to this plain function pointer and writers with
    // different parameters share one table.
    size_t (*put)(uint8_t*);
    Bytes bytes;
  } const kCases[] = {
      {"a head with L 1",
       [](uint8_t* out) { return PutRecordHead(out, 1, letter::C); },
       {0x1B, 0x01, 0x00, 'C'}},
      {"a head with a long L",
       [](uint8_t* out) { return PutRecordHead(out, 0x1234, letter::h); },
       {0x1B, 0x34, 0x12, 'h'}},
      {"a byte record",
       [](uint8_t* out) { return PutByteRecord(out, letter::j, 8); },
       {0x1B, 0x02, 0x00, 'j', 0x08}},
      {"a byte record with 255",
       [](uint8_t* out) { return PutByteRecord(out, letter::o, 255); },
       {0x1B, 0x02, 0x00, 'o', 0xFF}},
      {"a word record",
       [](uint8_t* out) { return PutWordRecord(out, letter::a, 0x0201); },
       {0x1B, 0x03, 0x00, 'a', 0x01, 0x02}},
      {"a word record with FFFF",
       [](uint8_t* out) { return PutWordRecord(out, letter::O, 0xFFFF); },
       {0x1B, 0x03, 0x00, 'O', 0xFF, 0xFF}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The buffer holds exactly the record, so that a byte written past it is
    // seen by the sanitizer.
    std::unique_ptr<uint8_t[]> out(new uint8_t[c.bytes.size()]);
    // The writer has to run before the next check, because the buffer holds no defined bytes until
    // then.
    EXPECT_EQ(c.put(out.get()), c.bytes.size());
    EXPECT_EQ(Bytes(out.get(), out.get() + c.bytes.size()), c.bytes);
  }
}

// The expected bytes are spelled out instead of taken from the constants, so a changed constant
// fails here even though writers and readers that share it would still agree.
TEST(CommandRecordTest, MarkersAndLettersAreTheDevicesBytes) {
  ResetProcessState();
  EXPECT_EQ(Bytes(kJobStartMarker, kJobStartMarker + kMarkerSize), (Bytes{0x1B, 0x27, 0x31}));
  EXPECT_EQ(Bytes(kEndOfJobMarker, kEndOfJobMarker + kMarkerSize), (Bytes{0x1B, 0x00, 0x00}));
  // The signature has two bytes, so the range ends at 2 and not at kMarkerSize.
  EXPECT_EQ(Bytes(kPrefixSignature, kPrefixSignature + 2), (Bytes{0x1B, 0x25}));
  EXPECT_EQ(kEscape, 0x1B);
  EXPECT_EQ(kRecordHeadSize, 4u);
  EXPECT_EQ(kFirstRecordOffset, 3u);

  // The end-of-job marker reads as a record head with L = 0.
  uint8_t head[4] = {kEndOfJobMarker[0], kEndOfJobMarker[1], kEndOfJobMarker[2], 'x'};
  // The decoder loads four bytes, so the three-byte marker needs a filler behind it. The 'x' lands
  // in the letter and has no effect on the length, which comes from bytes 1 and 2.
  EXPECT_EQ(DecodeRecordHead(head).length, 0);

  // Letters are case-sensitive bytes.
  const struct {
    uint8_t letter;
    uint8_t byte;
  } kLetters[] = {
      {letter::A, 0x41}, {letter::B, 0x42}, {letter::F, 0x46}, {letter::G, 0x47}, {letter::H, 0x48},
      {letter::I, 0x49}, {letter::K, 0x4B}, {letter::L, 0x4C}, {letter::N, 0x4E}, {letter::O, 0x4F},
      {letter::R, 0x52}, {letter::c, 0x63}, {letter::d, 0x64}, {letter::o, 0x6F}, {letter::s, 0x73},
      {letter::t, 0x74}, {letter::u, 0x75}, {letter::v, 0x76}, {letter::w, 0x77}, {letter::x, 0x78},
      {letter::j, 0x6A}, {letter::a, 0x61}, {letter::b, 0x62}, {letter::k, 0x6B}, {letter::l, 0x6C},
      {letter::M, 0x4D}, {letter::m, 0x6D}, {letter::g, 0x67}, {letter::h, 0x68}, {letter::q, 0x71},
      {letter::f, 0x66}, {letter::C, 0x43}, {letter::D, 0x44}, {letter::p, 0x70},
  };
  // Pairs such as 'c' 0x63 and 'C' 0x43 differ in one bit, so folding the case would merge
  // separate commands.
  for (const auto& l : kLetters) EXPECT_EQ(l.letter, l.byte);
}

}  // namespace
