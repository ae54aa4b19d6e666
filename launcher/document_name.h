// SPDX-License-Identifier: Apache-2.0
// The document-name file: a small file beside the spool file whose bytes are
// the name of the print document. It is read whole and then deleted.
#pragma once

// Reads the file NAME in the spool file SPOOL_PATH's drive and directory
// (NAME alone, relative to the current folder, when the spool path has
// neither) and deletes it. Returns a new zero-terminated text that the
// caller releases with free(), or null when there is no name: the file is
// missing or is not a regular file (nothing is deleted then), or it is
// empty (it is deleted all the same). A zero byte in the file ends the name.
// When NAME is not empty and no such file exists, a note line names the path
// that was looked for.
char* ReadDocumentName(const char* name, const char* spool_path);
