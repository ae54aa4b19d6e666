#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that the C++ sources are laid out as clang-format lays them out.

    tools/check-format.py CLANG_FORMAT [SOURCE_ROOT]

Every .cc and .h file of the tree (build folders and the fuzz corpus left
out) is given to clang-format with the root's .clang-format; the files whose
layout differs are listed, and the check fails. `clang-format -i FILE` puts
one right.
"""
import os
import subprocess
import sys


def Sources(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        # Build folders (any that holds a CMake cache: build/, the package
        # build's obj-*/) hold generated files; hidden ones are not ours.
        if relative != "." and (os.path.basename(folder).startswith(".") or
                                os.path.exists(os.path.join(folder, "CMakeCache.txt"))):
            subfolders[:] = []
            continue
        subfolders[:] = [name for name in subfolders if name != "corpus"]
        for name in sorted(files):
            if name.endswith((".cc", ".h")):
                yield os.path.join(folder, name)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    clang_format = sys.argv[1]
    root = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else ".")
    unformatted = []
    for path in Sources(root):
        with open(path, "rb") as source:
            original = source.read()
        laid_out = subprocess.run([clang_format, "--style=file", "--assume-filename=" + path],
                                  input=original, stdout=subprocess.PIPE, check=True).stdout
        if laid_out != original:
            unformatted.append(os.path.relpath(path, root))
    for path in unformatted:
        print(f"{path}: not as clang-format lays it out (clang-format -i {path})")
    return 1 if unformatted else 0


if __name__ == "__main__":
    sys.exit(main())
