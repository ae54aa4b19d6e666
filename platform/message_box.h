// SPDX-License-Identifier: Apache-2.0
// Message boxes: written to standard error as one block, the caption on its
// own line, then the text and a line feed. Nothing waits for a key. A box
// without a caption shows the default caption: "エラー" (in the locale's
// character set) where the texts are Japanese, else "Error".
#pragma once

// Shows TEXT under CAPTION (null: the default caption).
void ShowMessageBox(const char* text, const char* caption);
