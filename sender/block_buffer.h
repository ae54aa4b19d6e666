// SPDX-License-Identifier: Apache-2.0
// The one slot that holds the block buffer of a strict copy while it runs.
// A strict copy that stops on a failure leaves its buffer here, and closing
// the job releases it.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBlockSize = 524288;  // 512 KiB

struct BlockBuffer {
  uint8_t* block = nullptr;
};
extern BlockBuffer g_block_buffer;

// Releases a buffer left in the slot, if any, and empties the slot.
void ReleaseBlockBuffer();
