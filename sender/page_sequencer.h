// The pages of a job in one of four orders, with their copies made by
// sending the pages again: page-setup block and C at the start of each
// group, change records where a setting differs from the page before, p and
// the g record before each page's data, D at the end of each group.
#pragma once

#include <cstdint>

#include "platform/spool_file.h"
#include "sender/printer_channel.h"
#include "sender/section_copy.h"
#include "stream/status.h"

enum class PageOrder { kForwardUncollated, kForwardCollated, kReverseUncollated, kReverseCollated };

// The order that settings t and s select.
PageOrder SelectPageOrder(uint16_t t, uint16_t s);
// Sends the pages of g_page_table. Returns 1, or 0 with status 10.
int WritePages(SpoolFile* file, const SpoolSections* sections, PrinterChannel* printer,
               StatusCode* status);
