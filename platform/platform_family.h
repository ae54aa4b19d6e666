// SPDX-License-Identifier: Apache-2.0
// The platform family: the NT family or the older one. Linux reports the
// older family, whose sequence is the complete one (a page is started, and
// the page, the document and the printer are ended and closed with the job).
#pragma once

enum class PlatformFamily { kNt, kOlder };

// Returns the family; asked afresh by every caller.
PlatformFamily QueryPlatformFamily();
