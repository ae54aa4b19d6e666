#include "stream/job_settings.h"

JobSettings g_job_settings;

int ParseJobSettings(SpoolFile*, const SpoolSections*, StatusCode* status) {
  *status = kStatusFile;
  return 0;
}
