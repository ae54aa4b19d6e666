// SPDX-License-Identifier: Apache-2.0
// SplitPath: a path in the system's ANSI code page split into drive,
// directory, file name and extension.
//
//   drive      the first two bytes when the second is ':', else empty
//   directory  what follows the drive up to and including the last '\' or
//              '/'; empty without a separator
//   file name  from after the directory up to the last '.'
//   extension  from that '.' to the end; without such a '.' the file name
//              is the whole rest and the extension is empty
//
// The path is scanned by characters of the locale's character set, so that
// no byte inside a multibyte character (a Shift-JIS trail byte equal to '\',
// a UTF-8 continuation byte) ever counts as a separator or a '.'. An invalid
// sequence counts as one byte; in the C locale every byte is a character.
//
// Every part is kept whole, whatever its length: a long directory still
// locates the files that lie in it.
#pragma once

#include <string>

struct PathParts {
  std::string drive;
  std::string directory;
  std::string file_name;
  std::string extension;
};

// Splits PATH into PARTS. Returns 1, or 0 when PATH is null (all parts empty).
int SplitPath(const char* path, PathParts* parts);
