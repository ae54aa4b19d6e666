// SPDX-License-Identifier: Apache-2.0
// Status codes: why an operation failed. An operation writes the caller's
// status slot only on failure; a later failure overwrites an earlier one.
#pragma once

#include <cstdint>

using StatusCode = int32_t;

inline constexpr StatusCode kStatusNone = 0;       // failed without a cause of its own
inline constexpr StatusCode kStatusArguments = 1;  // too few arguments; file gone at deletion
inline constexpr StatusCode kStatusOpenFile = 2;   // the spool file cannot be opened
inline constexpr StatusCode kStatusFile = 3;       // the spool file cannot be sized, read or found
inline constexpr StatusCode kStatusFormat = 6;     // the body breaks the record format
inline constexpr StatusCode kStatusMemory = 8;     // no memory for the prefix or trailer
inline constexpr StatusCode kStatusPrinter = 10;   // printer open, page start or write failed
inline constexpr StatusCode kStatusDocument = 11;  // document start, prefix or trailer write
inline constexpr StatusCode kStatusNoSections = 65535;  // the locator was given no sections
