// SPDX-License-Identifier: Apache-2.0
#include "printer-app/discovery.h"

#include <string.h>

#include <string>

#include "printer-app/spool_driver.h"

namespace {

// Whether NAME may name a printer: letters, digits, '-', '_' and '.', at
// most 127 of them.
bool IsPrinterName(const std::string& name) {
  // The name becomes part of the resource path /ipp/print/NAME and of the page address /NAME/, so
  // an empty name or one with a '/' would point elsewhere.
  if (name.empty() || name.size() > 127) return false;
  for (char c : name) {
    // The ranges are spelled out so that the result does not depend on the locale; each byte of a
    // non-ASCII letter is refused.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

// Serves both the empty form and its submission. A submission that succeeds ends in a redirect;
// each failure sets STATUS and falls through to the form, which is drawn again with the message
// and the values typed.
bool AddPrinterPage(pappl_client_t* client, void* data) {
  pappl_system_t* system = static_cast<pappl_system_t*>(data);
  // When authorization fails, PAPPL has already sent the answer, so the request counts as handled
  // and nothing more may be written.
  if (!papplClientHTMLAuthorize(client)) return true;

  std::string name;
  std::string uri;
  std::string status;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    cups_option_t* form = nullptr;
    // The options returned in FORM belong to this function and must be freed on each way out of
    // the block: before the redirect's return and at the block's end.
    int num_form = papplClientGetForm(client, &form);
    const char* value = nullptr;
    if (num_form == 0) {
      status = "Invalid form data.";
    } else if (!papplClientIsValidForm(client, num_form, form)) {
      status = "Invalid form submission.";
    } else {
      // The values point into FORM, so they are copied into strings that outlive it; the page
      // below shows them after the form is freed.
      if ((value = cupsGetOption("printer_name", num_form, form)) != nullptr) name = value;
      if ((value = cupsGetOption("device_uri", num_form, form)) != nullptr) uri = value;
      // The name is checked before it is built into a resource path. The lookup that follows
      // exists to give a clash its own message, since papplPrinterCreate reports failures only as
      // null.
      if (!IsPrinterName(name)) {
        status = "A printer's name is letters, digits, '-', '_' and '.'.";
      } else if (papplSystemFindPrinter(system, ("/ipp/print/" + name).c_str(), 0, nullptr) !=
                 nullptr) {
        status = "A printer of that name exists.";
      } else if (papplPrinterCreate(system, 0, name.c_str(), kDriverName, "", uri.c_str()) ==
                 nullptr) {
        status = "The printer cannot be added with this device; the log says why.";
      } else {
        cupsFreeOptions(num_form, form);
        // The name needs no escaping in the address, as IsPrinterName admits only plain
        // characters. After a redirect, reloading the page does not submit the form again.
        papplClientRespondRedirect(client, HTTP_STATUS_FOUND, ("/" + name + "/").c_str());
        return true;
      }
    }
    cupsFreeOptions(num_form, form);
  }

  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  papplClientHTMLHeader(client, "Add Printer", 0);
  papplClientHTMLPuts(client,
                      "    <div class=\"content\">\n"
                      "      <div class=\"row\">\n"
                      "        <div class=\"col-12\">\n"
                      "          <h1 class=\"title\">Add Printer</h1>\n");
  if (!status.empty()) {
    papplClientHTMLPuts(client, "          <div class=\"banner\">");
    papplClientHTMLEscape(client, status.c_str(), 0);
    papplClientHTMLPuts(client, "</div>\n");
  }
  papplClientHTMLPuts(client,
                      "          <p>Finding devices needs avahi-daemon, which is not "
                      "running: give the printer's device URI, for example "
                      "socket://printer:9100.</p>\n");
  // Starts the form with a hidden session token, which papplClientIsValidForm looks for when the
  // form comes back; a form written by hand without it would be refused.
  papplClientHTMLStartForm(client, "/addprinter", false);
  papplClientHTMLPuts(client,
                      "          <table class=\"form\">\n            <tbody>\n"
                      "              <tr><th><label for=\"printer_name\">Name:</label>"
                      "</th><td><input type=\"text\" name=\"printer_name\" value=\"");
  // A refused name is shown again as typed, so it may hold quotes or angle brackets; escaping
  // keeps it inside the value attribute. The device URI below needs the same.
  papplClientHTMLEscape(client, name.c_str(), 0);
  papplClientHTMLPuts(client,
                      "\" required></td></tr>\n"
                      "              <tr><th><label for=\"device_uri\">Device URI:</label>"
                      "</th><td><input type=\"text\" name=\"device_uri\" value=\"");
  papplClientHTMLEscape(client, uri.c_str(), 0);
  papplClientHTMLPuts(client,
                      "\" required></td></tr>\n"
                      "              <tr><th>Driver:</th><td>zedron spool-file printer"
                      "</td></tr>\n"
                      "              <tr><th></th><td><input type=\"submit\" "
                      "value=\"Add Printer\"></td></tr>\n"
                      "            </tbody>\n          </table>\n        </form>\n"
                      "        </div>\n      </div>\n    </div>\n");
  papplClientHTMLFooter(client);
  return true;
}
