// zedron: sends one spool file to a printer; see launcher/launch_job.h.
#include <locale.h>

#include "launcher/launch_job.h"

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  return RunLauncher(argc, argv, &kSystemLaunchServices);
}
