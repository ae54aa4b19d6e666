// make_example: writes the typical job (examples/typical_job.h) to the file
// named by its argument, examples/typical.spl by default.
#include <stdio.h>

#include "examples/typical_job.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/typical.spl";
  TypicalJob job = MakeTypicalJob();
  if (!WriteBytesToFile(path, job.spool)) {
    fprintf(stderr, "make_example: cannot write %s\n", path);
    return 1;
  }
  printf("%s: %zu bytes\n", path, job.spool.size());
  return 0;
}
