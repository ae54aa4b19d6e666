# SPDX-License-Identifier: Apache-2.0
# Writes OUTPUT, the C++ form of the spool file's typing rule, from the MIME
# file INPUT (cups/zedron.types), so that the print system and the printer
# application type documents by one rule. The rule must keep its shape:
#   TYPE string(0,<MARKER>) (string(0,<SIGNATURE>) + contains(0,WINDOW,<MARKER>))
file(READ "${INPUT}" types)
string(REGEX REPLACE "#[^\n]*\n" "" types "${types}")
string(REGEX REPLACE "[\\\\\n\t ]+" " " types "${types}")
set(hex "[0-9A-Fa-f]+")
if(NOT types MATCHES
   "^ ?application/vnd\\.zedron-spool string\\(0,<(${hex})>\\) \\(string\\(0,<(${hex})>\\) \\+ contains\\(0,([0-9]+),<(${hex})>\\)\\) priority\\([0-9]+\\) ?$")
  message(FATAL_ERROR "${INPUT}: the spool file's rule is not of the shape that the printer "
                      "application reads: ${types}")
endif()
set(marker "${CMAKE_MATCH_1}")
set(signature "${CMAKE_MATCH_2}")
set(window "${CMAKE_MATCH_3}")
if(NOT marker STREQUAL CMAKE_MATCH_4)
  message(FATAL_ERROR "${INPUT}: the rule names two different job-start markers")
endif()
function(byte_list text out)
  string(REGEX MATCHALL ".." pairs "${text}")
  list(TRANSFORM pairs PREPEND "0x")
  list(JOIN pairs ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
byte_list("${marker}" marker_bytes)
byte_list("${signature}" signature_bytes)
file(WRITE "${OUTPUT}.new" "// Made from cups/zedron.types when the program is built; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kRuleStartMarker[] = {${marker_bytes}};
inline constexpr uint8_t kRulePrefixSignature[] = {${signature_bytes}};
inline constexpr size_t kRuleMarkerWindow = ${window};
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
