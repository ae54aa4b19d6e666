// SPDX-License-Identifier: Apache-2.0
#include "printer-app/spool_driver.h"

#include <string.h>

#include <string>

#include "platform/posix/device_rule.h"
#include "printer-app/admin_rule.h"
#include "printer-app/printer_pages.h"
#include "printer-app/queue_order.h"
#include "printer-app/refusal.h"
#include "printer-app/spool_job.h"
#include "printer-app/spool_type.h"

namespace {

pappl_pr_driver_t g_drivers[] = {
    {kDriverName, "zedron spool-file printer", nullptr, nullptr},
};

bool RefuseRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  LetNextJobIn(job);
  return RefuseJobDocument(job);
}

bool RefuseRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  return RefuseJobDocument(job);
}

bool RefuseRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned,
                      const unsigned char*) {
  return RefuseJobDocument(job);
}

// Offers the keywords VALUES as the job attribute NAME, the first the
// default.
void OfferKeywords(ipp_t* attrs, const char* name, const char* const* values, int count) {
  std::string supported = std::string(name) + "-supported";
  std::string fallback = std::string(name) + "-default";
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(), count, nullptr, values);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, fallback.c_str(), nullptr, values[0]);
}

// A new printer's pages: its home page guarded for the administrator, and a
// printing-defaults page of the application's own.
void SetUpPrinterPages(pappl_printer_t* printer, void* data) {
  GuardPrinterPages(printer, data);
  AddPrinterPages(printer, data);
}

}  // namespace

void SetSpoolDrivers(pappl_system_t* system, void* data) {
  papplSystemSetPrinterDrivers(system, 1, g_drivers, nullptr, SetUpPrinterPages, SetUpSpoolDriver,
                               data);
}

pappl_pr_driver_t* SpoolDrivers(int* count) {
  *count = 1;
  return g_drivers;
}

bool SetUpSpoolDriver(pappl_system_t* system, const char* driver_name, const char* device_uri,
                      const char*, pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs,
                      void*) {
  if (strcmp(driver_name, kDriverName) != 0) return false;

  // A printer whose device breaks the rule is refused; its client sees
  // PAPPL's fixed text, so the reason goes to the log.
  std::string reason;
  if (device_uri != nullptr && !CheckDeviceUri(device_uri, &reason)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR,
             "The printer with the device '%s' is refused (a saved one is dropped): %s.",
             device_uri, reason.c_str());
    return false;
  }

  // The spool file is printed whole by the print callback.
  driver_data->printfile_cb = PrintSpoolJob;
  driver_data->format = kSpoolFileType;
  strncpy(driver_data->make_and_model, "zedron spool-file printer",
          sizeof(driver_data->make_and_model) - 1);
  driver_data->kind = PAPPL_KIND_DOCUMENT;
  // A spool file carries its own orientation; portrait is the default that
  // IPP clients expect to see.
  driver_data->orient_default = IPP_ORIENT_PORTRAIT;

  // PAPPL takes no printer without raster callbacks, a raster type, a
  // resolution, a medium, a speed and a colour mode, and then offers raster
  // and image formats too: the callbacks refuse them.
  driver_data->rstartjob_cb = RefuseRasterJob;
  driver_data->rstartpage_cb = RefuseRasterPage;
  driver_data->rwriteline_cb = RefuseRasterLine;
  driver_data->rendpage_cb = RefuseRasterPage;
  driver_data->rendjob_cb = RefuseRasterJob;
  driver_data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1;
  driver_data->ppm = 10;
  driver_data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
  driver_data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  driver_data->num_resolution = 1;
  driver_data->x_resolution[0] = 600;
  driver_data->y_resolution[0] = 600;
  driver_data->x_default = 600;
  driver_data->y_default = 600;
  driver_data->num_media = 1;
  driver_data->media[0] = "iso_a4_210x297mm";
  driver_data->num_source = 1;
  driver_data->source[0] = "auto";
  strncpy(driver_data->media_default.size_name, "iso_a4_210x297mm",
          sizeof(driver_data->media_default.size_name) - 1);
  driver_data->media_default.size_width = 21000;
  driver_data->media_default.size_length = 29700;
  strncpy(driver_data->media_default.source, "auto", sizeof(driver_data->media_default.source) - 1);
  driver_data->num_type = 1;
  driver_data->type[0] = "stationery";
  strncpy(driver_data->media_default.type, "stationery",
          sizeof(driver_data->media_default.type) - 1);
  driver_data->media_ready[0] = driver_data->media_default;

  // Collation, order and page ranges as the CUPS filter takes them.
  driver_data->num_vendor = 3;
  driver_data->vendor[0] = kCollateAttribute;
  driver_data->vendor[1] = kOrderAttribute;
  driver_data->vendor[2] = kRangesAttribute;
  ipp_t* attrs = ippNew();
  static const char* const kCollateValues[] = {kJobsOwnChoice, "true", "false"};
  static const char* const kOrderValues[] = {kJobsOwnChoice, "normal", "reverse"};
  OfferKeywords(attrs, kCollateAttribute, kCollateValues, 3);
  OfferKeywords(attrs, kOrderAttribute, kOrderValues, 3);
  static const char* const kRangesValues[] = {kEveryPage};
  OfferKeywords(attrs, kRangesAttribute, kRangesValues, 1);
  *driver_attrs = attrs;
  return true;
}

const char* TypeSpoolDocument(const unsigned char* header, size_t header_size, void*) {
  return IsSpoolFileContent(header, header_size) ? kSpoolFileType : nullptr;
}
