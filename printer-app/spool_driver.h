// SPDX-License-Identifier: Apache-2.0
// The printer application's one driver, "zedron": a printer whose native
// format is the spool file (application/vnd.zedron-spool), printed whole by
// PrintSpoolJob (printer-app/spool_job.h). A document sent as
// application/octet-stream is typed by its content with the spool file's
// rule (printer-app/spool_type.h). PAPPL also offers raster and image
// formats on every printer; a job in one of them reaches the raster
// callbacks, which abort it with a message and document-format-error.
//
// Besides copies, the driver takes three job attributes of its own, with
// the CUPS filter's meaning (sender/send_request.h):
//
//   zedron-collate=true|false            whether the copies are collated
//   zedron-output-order=normal|reverse   forward or reverse
//   zedron-page-ranges=1-3,7             pages by their number in the job
//
// The first two default to "job": as the job's own settings choose; the
// ranges default to "all". The ranges are keywords, so that a client that
// types an option by the printer's -supported attribute (the program's own
// submit) sends them as they are written; PAPPL hands the job their values
// joined by commas.
#pragma once

#include <pappl/pappl.h>

inline constexpr char kDriverName[] = "zedron";
inline constexpr char kCollateAttribute[] = "zedron-collate";
inline constexpr char kOrderAttribute[] = "zedron-output-order";
inline constexpr char kRangesAttribute[] = "zedron-page-ranges";
inline constexpr char kJobsOwnChoice[] = "job";
inline constexpr char kEveryPage[] = "all";

// Gives SYSTEM the driver list, the driver callback (DATA is passed on) and
// the printer-create callback (printer-app/admin_rule.h).
void SetSpoolDrivers(pappl_system_t* system, void* data);
// The driver list that papplMainloop lists; one entry.
pappl_pr_driver_t* SpoolDrivers(int* count);
// papplMainloop's driver callback: fills DRIVER_DATA and *DRIVER_ATTRS for
// the driver DRIVER_NAME. Returns false for any other driver, and for a
// DEVICE_URI that breaks the device rule (platform/posix/device_rule.h), with
// the reason in the system's log.
bool SetUpSpoolDriver(pappl_system_t* system, const char* driver_name, const char* device_uri,
                      const char* device_id, pappl_pr_driver_data_t* driver_data,
                      ipp_t** driver_attrs, void* data);
// The system's MIME callback: the spool file's type for a document whose
// first HEADER_SIZE bytes, HEADER, are a spool file's, else null.
const char* TypeSpoolDocument(const unsigned char* header, size_t header_size, void* data);
