/*
 * Reports the same family without asking the system anything.
 */
#include "platform/platform_family.h"

PlatformFamily QueryPlatformFamily() { return PlatformFamily::kOlder; }
