// zedrontoraw: the CUPS filter for spool files; see launcher/cups_filter.h.
#include <locale.h>

#include "launcher/cups_filter.h"

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  return RunCupsFilter(argc, argv);
}
