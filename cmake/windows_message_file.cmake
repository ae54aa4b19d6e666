# SPDX-License-Identifier: Apache-2.0
# Writes the Windows message file OUTPUT from the message file SOURCE (UTF-8,
# Unix line ends): its opening comment replaced by one that describes the
# Windows file, Windows line ends, and the texts in code page 932 through
# ICONV, as the system reads them.
#   cmake -DSOURCE=... -DOUTPUT=... -DICONV=... -P windows_message_file.cmake
file(READ ${SOURCE} text)
string(REGEX REPLACE "^(;[^\n]*\n)+" "" text "${text}")
set(head
"; Messages of zedron, shown when a print job fails. The key is the status in
; lowercase hexadecimal; the section is chosen by the system's language.
; This file is in code page 932 (Shift_JIS) with Windows line ends, as the
; program reads it: edit it with an editor that keeps both, or the Japanese
; texts break.
")
string(REPLACE "\n" "\r\n" text "${head}${text}")
file(WRITE ${OUTPUT}.utf-8 "${text}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t CP932 -o ${OUTPUT} ${OUTPUT}.utf-8
                RESULT_VARIABLE converted)
file(REMOVE ${OUTPUT}.utf-8)
if(NOT converted EQUAL 0)
  message(FATAL_ERROR "${SOURCE} could not be converted to code page 932")
endif()
