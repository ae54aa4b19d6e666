// SPDX-License-Identifier: Apache-2.0
// make_example: writes the typical job (examples/typical_job.h) to the file
// named by its argument, examples/typical.spl by default.
#include <stdio.h>
#include <string.h>

#include "examples/typical_job.h"

int main(int argc, char** argv) {
  // One optional file name; anything else, an option above all, gets the
  // usage text rather than a file of that name.
  if (argc > 2 || (argc == 2 && (argv[1][0] == '-' || argv[1][0] == '\0'))) {
    bool help = argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0);
    fprintf(help ? stdout : stderr,
            "Usage: make_example [FILE]\n"
            "Writes the example print job to FILE (examples/typical.spl by default).\n");
    return help ? 0 : 2;
  }
  const char* path = argc > 1 ? argv[1] : "examples/typical.spl";
  TypicalJob job = MakeTypicalJob();
  if (!WriteBytesToFile(path, job.spool)) {
    fprintf(stderr, "make_example: cannot write %s\n", path);
    return 1;
  }
  printf("%s: %zu bytes\n", path, job.spool.size());
  return 0;
}
