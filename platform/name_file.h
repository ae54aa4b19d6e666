// SPDX-License-Identifier: Apache-2.0
// Small files that are read whole and then deleted, as the document-name
// file beside a spool file is.
#pragma once

// Reads the regular file PATH whole into a new zero-filled buffer one byte
// longer than the file, which ends the text, and deletes the file. Returns
// the buffer, which the caller releases with free(); or null when the file
// is empty (it is deleted all the same) or there is no memory for it, and
// null without deleting anything when PATH cannot be opened or is no regular
// file (a folder, FIFO or device is never read or waited on). A file that is
// shorter than it was sized, or whose read fails, leaves zeros behind.
// *MISSING becomes true when PATH or its folder does not exist.
char* ReadAndDeleteFile(const char* path, bool* missing);
