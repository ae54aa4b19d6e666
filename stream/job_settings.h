// SPDX-License-Identifier: Apache-2.0
// The job-wide settings, read from the job header: the run of records
// between the job-start marker and the first page-data record (h or q).
// Fields keep the command letters that set them.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "stream/sections.h"
#include "stream/status.h"

struct SendState;

// A text setting: the payload from its first byte, and the low byte of the
// record's L (the payload length plus one). Meaningful while present.
template <int kCapacity>
struct TextSetting {
  uint8_t payload[kCapacity] = {};
  uint8_t stored_length = 0;
  bool present = false;
};

struct JobSettings {
  uint8_t c = 1;
  uint16_t t = 0;
  uint16_t s = 0;
  uint8_t o = 1;
  uint16_t copy_count = 1;
  uint8_t copy_letter = 'o';  // 'o' or 'O': which copy record came last
  uint8_t d = 1;
  uint8_t u = 0;
  uint8_t v = 0;
  // F, K, L and the G value keep the previous parse's values.
  uint8_t F = 0;
  uint8_t K = 0;
  uint8_t L = 0;
  uint8_t G = 0;
  bool G_present = false;
  uint8_t w = 0;
  bool w_present = false;
  uint8_t x = 128;
  bool x_present = false;
  uint8_t B = 0;
  bool B_present = false;
  uint8_t R = 0;
  bool R_present = false;
  TextSetting<32> A;
  TextSetting<128> H;
  TextSetting<16> I;
  TextSetting<16> N;
};

// A byte setting of the job header: read when L is 2, else it takes
// OTHERWISE. PRESENT is null for the settings that the rebuilt header always
// carries.
struct ByteSettingRule {
  uint8_t letter;
  uint8_t otherwise;
  uint8_t JobSettings::*value;
  bool JobSettings::*present;
};
// The rule of the byte setting SETTING, or null when SETTING is none.
const ByteSettingRule* FindByteSetting(uint8_t setting);

// Reads the job header of FILE into STATE's settings, telling STATE's
// observers what it reads. Returns 1 with the file at body offset 3; 0 with
// status 3 (no body start, a failed read) or 6 (a malformed header, or a
// header that no page-data record ends).
int ParseJobSettings(SpoolFile* file, const SpoolSections* sections, SendState* state,
                     StatusCode* status);
