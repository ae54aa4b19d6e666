// SPDX-License-Identifier: Apache-2.0
#include "sender/block_buffer.h"

// Emptying the slot lets a second call do nothing.
void ReleaseBlockBuffer(SendState* state) {
  delete[] state->block_buffer.block;
  state->block_buffer.block = nullptr;
}
