// SPDX-License-Identifier: Apache-2.0
// The block buffer of a strict copy: while it runs it is held in the send's
// block buffer slot (stream/send_state.h). A strict copy that stops on a
// failure leaves its buffer there, and closing the job releases it.
#pragma once

#include <cstdint>

#include "stream/send_state.h"

inline constexpr uint32_t kBlockSize = 524288;  // 512 KiB

// Releases a buffer left in STATE's slot, if any, and empties the slot.
void ReleaseBlockBuffer(SendState* state);
