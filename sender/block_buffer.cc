// SPDX-License-Identifier: Apache-2.0
#include "sender/block_buffer.h"

BlockBuffer g_block_buffer;

void ReleaseBlockBuffer() {
  delete[] g_block_buffer.block;
  g_block_buffer.block = nullptr;
}
