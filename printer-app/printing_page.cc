// SPDX-License-Identifier: Apache-2.0
// The printing defaults page (printer-app/printer_pages.h): a choice for
// each of the driver's options whose value a printer may default, saved as
// the printer's -default attribute. The page ranges are the job's own and
// have no printer default.
#include <string.h>

#include <string>

#include "printer-app/option_labels.h"
#include "printer-app/printer_pages.h"
#include "printer-app/spool_driver.h"

namespace {

// Whether OPTION is one the page offers.
bool IsOffered(const OptionLabel& option) { return option.count > 1; }

// Whether VALUE is one of OPTION's values.
bool IsValueOf(const OptionLabel& option, const char* value) {
  for (int i = 0; i < option.count; i++) {
    if (strcmp(option.values[i].value, value) == 0) return true;
  }
  return false;
}

// Saves the defaults that the form FORM gives. Returns the page's banner.
const char* SaveDefaults(pappl_printer_t* printer, int num_form, cups_option_t* form) {
  // Works in two stages: the loop collects the checked choices in VENDOR, then one call hands them
  // to PAPPL together, so a bad value leaves the earlier defaults untouched.
  int count = 0;
  const OptionLabel* options = DriverOptionLabels(&count);
  int num_vendor = 0;
  cups_option_t* vendor = nullptr;
  const char* banner = "Changes saved.";
  for (int i = 0; i < count; i++) {
    if (!IsOffered(options[i])) continue;
    const char* value = cupsGetOption(options[i].name, num_form, form);
    // A field the form lacks is skipped, not treated as an error.
    if (value == nullptr) continue;
    // One unlisted value rejects the whole form: with two good fields before it, num_vendor is 2,
    // but the changed banner keeps the block below from saving either.
    if (!IsValueOf(options[i], value)) {
      banner = "Bad printer defaults.";
      break;
    }
    num_vendor = cupsAddOption(options[i].name, value, num_vendor, &vendor);
  }
  // The banner text doubles as the success flag, so its wording here must match the initial value
  // above exactly, or nothing is saved.
  if (num_vendor > 0 && strcmp(banner, "Changes saved.") == 0) {
    pappl_pr_driver_data_t data;
    // The setter takes the whole driver data along with the vendor options, so the current data is
    // read first and passed back unchanged.
    papplPrinterGetDriverData(printer, &data);
    if (!papplPrinterSetDriverDefaults(printer, &data, num_vendor, vendor)) {
      banner = "Bad printer defaults.";
    }
  }
  cupsFreeOptions(num_vendor, vendor);
  return banner;
}

}  // namespace

bool ShowPrintingPage(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = static_cast<pappl_printer_t*>(data);
  if (!papplClientHTMLAuthorize(client)) return true;

  const char* banner = nullptr;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    cups_option_t* form = nullptr;
    int num_form = papplClientGetForm(client, &form);
    if (num_form == 0) {
      banner = "Invalid form data.";
    } else if (!papplClientIsValidForm(client, num_form, form)) {
      banner = "Invalid form submission.";
    } else {
      banner = SaveDefaults(printer, num_form, form);
    }
    // SaveDefaults looks up values inside FORM, so this comes after it; the banner is a string
    // literal and outlives the form.
    cupsFreeOptions(num_form, form);
  }

  papplClientHTMLPrinterHeader(client, printer, "Printing Defaults", 0, nullptr, nullptr);
  if (banner != nullptr) {
    papplClientHTMLPrintf(client, "<div class=\"banner\">%s</div>\n",
                          papplClientGetLocString(client, banner));
  }
  // PAPPL puts a hidden session token in the form here, which papplClientIsValidForm checks when
  // the form comes back.
  papplClientHTMLStartForm(client, papplClientGetURI(client), false);
  papplClientHTMLPuts(client, "          <table class=\"form\">\n            <tbody>\n");

  // Read after any save above, so the page shows the new values. The attributes are this
  // function's to delete, but only after the loop, as CHOSEN may point into them.
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  int count = 0;
  const OptionLabel* options = DriverOptionLabels(&count);
  for (int i = 0; i < count; i++) {
    const OptionLabel& option = options[i];
    if (!IsOffered(option)) continue;
    std::string default_name = std::string(option.name) + "-default";
    const char* chosen =
        ippGetString(ippFindAttribute(attrs, default_name.c_str(), IPP_TAG_KEYWORD), 0, nullptr);
    // With no stored default, the option's first listed value is preselected, so the order of the
    // values in the label table matters.
    if (chosen == nullptr) chosen = option.values[0].value;
    papplClientHTMLPrintf(client, "              <tr><th>%s:</th><td><select name=\"%s\">",
                          option.label, option.name);
    for (int v = 0; v < option.count; v++) {
      papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", option.values[v].value,
                            strcmp(chosen, option.values[v].value) == 0 ? " selected" : "",
                            option.values[v].label);
    }
    papplClientHTMLPuts(client, "</select></td></tr>\n");
  }
  ippDelete(attrs);

  papplClientHTMLPrintf(
      client,
      "              <tr><th></th><td>A spool file carries its own paper, orientation, "
      "resolution and quality; the pages to print are chosen per job (<code>-o "
      "%s=1-3,7</code>).</td></tr>\n"
      "              <tr><th></th><td><input type=\"submit\" value=\"%s\"></td></tr>\n"
      "            </tbody>\n          </table>        </form>\n",
      kRangesAttribute, papplClientGetLocString(client, "Save Changes"));
  papplClientHTMLPrinterFooter(client);
  return true;
}
