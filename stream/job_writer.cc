/*
 * Both writers send nothing: they set the printer status and return 0.
 */
#include "stream/job_writer.h"

int WriteJob(PrinterChannel*, SpoolFile*, const SpoolSections*, StatusCode* status) {
  *status = kStatusPrinter;
  return 0;
}

int WriteJobHeader(PrinterChannel*, StatusCode* status) {
  *status = kStatusPrinter;
  return 0;
}
