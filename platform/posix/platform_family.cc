// SPDX-License-Identifier: Apache-2.0
#include "platform/platform_family.h"

// Answers kOlder on every call, without asking the running system.
PlatformFamily QueryPlatformFamily() { return PlatformFamily::kOlder; }
