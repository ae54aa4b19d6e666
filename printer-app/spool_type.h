// SPDX-License-Identifier: Apache-2.0
// Whether a document is a spool file, judged by its first bytes with the
// rule that the print system's MIME file cups/zedron.types states: the
// job-start marker at the first byte, or the prefix signature at the first
// byte and the job-start marker within the first bytes that the rule reads.
// The rule's bytes and window are taken from that file when the program is
// built (spool_type_rule.h), so that there is one definition of it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kSpoolFileType[] = "application/vnd.zedron-spool";

// Whether the SIZE first bytes of a document, BYTES, make it a spool file.
bool IsSpoolFileContent(const uint8_t* bytes, size_t size);
