#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that includes flow one way and that only platform/ reaches the system.

    tools/check-includes.py [SOURCE_ROOT]

The layers, from the top: the front ends launcher/ (zedron's), filter/,
inspect/ and printer-app/ -> shared/ (what several front ends share: the
failure messages, the texts of a send request) -> sender/ -> stream/ ->
platform/.
A file in a layer (its tests included) may include its own layer's headers and
those of the layers below it, never one above nor a front end beside it;
include/ is reachable from all.
testing/ holds what only tests use: a layer's tests may include it, the code
that ships may not. testing/, fuzz/, bench/ and examples/ sit beside the
layers and may include any of them.

Angle-bracket includes outside platform/ are limited to the C and C++
standard libraries (signal.h excepted: signals are the system's business),
GoogleTest and nlohmann-json; operating-system headers (unistd.h, fcntl.h,
sys/..., iconv.h, dlfcn.h, ...) and cups/... belong in platform/. testing/,
fuzz/ and bench/, and the program tests (*_program_test.cc), drive programs
and files from outside and may use them. PAPPL is the printer application's
frame (its main loop, system and driver callbacks), so printer-app/ may
include pappl/... besides.

<windows.h> belongs to the Windows side alone: platform/windows/, the
Windows tests (*_windows_test.cc and testing/'s *_windows files, and the
Windows program tests in testing/windows/) and include/delvorak.h, which
declares the Windows form of the send entry. The Linux side
(platform/posix/) and every layer's shared code keep it out.

Prints each offending line as FILE:LINE: REASON and exits 1 when there is one.
"""
import os
import re
import sys

LAYERS = ["platform", "stream", "sender", "shared"]  # bottom to top
FRONT_ENDS = ["launcher", "filter", "inspect", "printer-app"]  # above shared/, never including each other
TOOLS = ["testing", "fuzz", "bench", "examples"]
SYSTEM_ALLOWED = ["platform", "testing", "fuzz", "bench"]
FRAMES = {"printer-app": ("pappl/",)}  # a front end and the library that is its frame

C_HEADERS = {
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h",
    "limits.h", "locale.h", "math.h", "setjmp.h", "stdalign.h", "stdarg.h", "stdatomic.h",
    "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h",
    "tgmath.h", "threads.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
}
LIBRARY_PREFIXES = ("gtest/", "gmock/", "nlohmann/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def allowed_angle(header):
    if header in C_HEADERS or header.startswith(LIBRARY_PREFIXES):
        return True
    # The C++ standard library: names without an extension, no folder.
    return "/" not in header and "." not in header


def windows_side(path):
    """Whether PATH may include <windows.h>."""
    name = os.path.basename(path)
    return (path.startswith("platform/windows/") or path.startswith("testing/windows/")
            or name.endswith("_windows_test.cc") or name.endswith("_windows.cc")
            and path.startswith("testing/") or path == "include/delvorak.h")


def check_file(root, path, folder):
    problems = []
    is_test = path.endswith("_test.cc")
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, header = match.groups()
            where = f"{path}:{number}: "
            if bracket == "<" and header.lower() == "windows.h":
                if not windows_side(path):
                    problems.append(where + "<windows.h> belongs to the Windows side "
                                    "(platform/windows/ and the Windows tests)")
                continue
            if bracket == "<":
                drives_programs = folder in SYSTEM_ALLOWED or path.endswith("_program_test.cc")
                framed = header.startswith(FRAMES.get(folder, ()))
                if not drives_programs and not framed and not allowed_angle(header):
                    problems.append(where + f"<{header}> is a system header; only platform/ "
                                    "includes those")
                continue
            target = header.split("/")[0] if "/" in header else None
            if target is None or target == "include":
                continue  # the public headers in include/, or a file beside this one
            if folder in TOOLS:
                continue
            if target == "testing":
                if not is_test:
                    problems.append(where + f'"{header}": only tests include testing/')
                continue
            if target in FRONT_ENDS and target != folder:
                problems.append(where + f'"{header}": {target}/ is a front end of its own and '
                                "only it includes its headers")
                continue
            if folder in FRONT_ENDS:
                continue
            if target in LAYERS and LAYERS.index(target) > LAYERS.index(folder):
                problems.append(where + f'"{header}": {folder}/ sits below {target}/ and never '
                                "includes it")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = []
    problems += check_file(root, "include/delvorak.h", "include")
    for folder in LAYERS + FRONT_ENDS + TOOLS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".cc", ".h", ".c")):
                    path = os.path.relpath(os.path.join(directory, name), root)
                    problems += check_file(root, path, folder)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
