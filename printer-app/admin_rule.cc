// SPDX-License-Identifier: Apache-2.0
#include "printer-app/admin_rule.h"

#include <string.h>

// PAPPL's printer home page, which the guard hands each request it lets
// through.
extern "C" void _papplPrinterWebHome(pappl_client_t* client, pappl_printer_t* printer);

namespace {

// The printer home page behind the guard: a post goes through
// authorisation first (refused over TCP).
bool GuardedPrinterHome(pappl_client_t* client, void* data) {
  if (papplClientGetMethod(client) == HTTP_STATE_POST && !papplClientHTMLAuthorize(client)) {
    return true;
  }
  _papplPrinterWebHome(client, static_cast<pappl_printer_t*>(data));
  return true;
}

// The name a request speaks for, as PAPPL names a job's owner: the
// authenticated user, else the requesting-user-name, else "guest".
const char* RequesterOf(pappl_client_t* client) {
  const char* name = papplClientGetUsername(client);
  if (name != nullptr) return name;
  ipp_attribute_t* attr =
      ippFindAttribute(papplClientGetRequest(client), "requesting-user-name", IPP_TAG_NAME);
  name = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return name != nullptr ? name : "guest";
}

}  // namespace

OperationAccess AccessOfOperation(ipp_op_t operation) {
  switch (operation) {
    case IPP_OP_PRINT_JOB:
    case IPP_OP_VALIDATE_JOB:
    case IPP_OP_CREATE_JOB:
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_GET_JOBS:
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_GET_PRINTERS:
    case IPP_OP_GET_SYSTEM_ATTRIBUTES:
    case IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS:
    case IPP_OP_CREATE_JOB_SUBSCRIPTIONS:
    case IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES:
    case IPP_OP_GET_SUBSCRIPTIONS:
    case IPP_OP_RENEW_SUBSCRIPTION:
    case IPP_OP_CANCEL_SUBSCRIPTION:
    case IPP_OP_GET_NOTIFICATIONS:
      return kAnyone;
    case IPP_OP_CANCEL_JOB:
    case IPP_OP_CLOSE_JOB:
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_HOLD_JOB:
    case IPP_OP_RELEASE_JOB:
      return kJobOwner;
    default:
      return kAdminOnly;
  }
}

http_status_t AuthorizeClient(pappl_client_t* client, const char*, gid_t, void*) {
  // A web page that asks for authorisation holds a form: the
  // administrator's, whom TCP never carries.
  if (papplClientGetRequest(client) == nullptr) return HTTP_STATUS_FORBIDDEN;

  switch (AccessOfOperation(papplClientGetOperation(client))) {
    case kAnyone:
      // System-wide subscriptions stay with the administrator.
      if (papplClientGetPrinter(client) == nullptr &&
          papplClientGetOperation(client) == IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS) {
        return HTTP_STATUS_FORBIDDEN;
      }
      return HTTP_STATUS_CONTINUE;
    case kJobOwner: {
      // PAPPL asks once for the printer and, when the names differ, again
      // for the administrator: both answers come from the owner's name.
      pappl_job_t* job = papplClientGetJob(client);
      const char* owner = job != nullptr ? papplJobGetUsername(job) : nullptr;
      if (job == nullptr) return HTTP_STATUS_CONTINUE;  // PAPPL answers "not found"
      if (owner != nullptr && strcmp(owner, RequesterOf(client)) == 0) {
        return HTTP_STATUS_CONTINUE;
      }
      return HTTP_STATUS_FORBIDDEN;
    }
    case kAdminOnly:
      break;
  }
  return HTTP_STATUS_FORBIDDEN;
}

void GuardPrinterPages(pappl_printer_t* printer, void*) {
  // PAPPL adds its own page for the path after this callback and keeps the
  // first one registered.
  char path[1024];
  if (papplPrinterGetPath(printer, "", path, sizeof(path)) == nullptr) return;
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html",
                                 GuardedPrinterHome, printer);
}
