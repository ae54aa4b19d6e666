/*
 * Answers with the older family unless an active override supplies its own.
 */
#include "platform/platform_family.h"

PlatformFamilyOverride g_platform_family_override;

PlatformFamily QueryPlatformFamily() {
  if (g_platform_family_override.active) return g_platform_family_override.family;
  return PlatformFamily::kOlder;
}
