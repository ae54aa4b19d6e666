#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Windows package into build-windows-package/, cross-built with
# MinGW-w64 (tools/build-windows.sh), in two forms with the same files:
#   zedron-VERSION-win64.zip  a folder to unpack anywhere;
#   zedron-VERSION-win64.msi  an installer made with wixl, which installs the
#                             folder's files into Program Files\zedron, is
#                             listed among the installed programs with its
#                             version, replaces an earlier version in place
#                             and removes every file it installed.
# VERSION is the project's (CMakeLists.txt). Prints the two paths, one a
# line. The installer's source stays beside them as zedron.wxs, with the
# staged files it names; `wixl -a x64 -D Version=X.Y.Z zedron.wxs` there
# makes the same installer with another version number.
#
# The folder holds the program, its message file, the DLL with its header
# and import library, README.txt (docs/windows-package.txt), LICENSE.txt
# (the project's licence) and THIRD-PARTY-NOTICES.txt: the notices of what
# both binaries link in statically, taken from Debian's copyright files of
# the packages that provide it. Text files have Windows line ends; every
# file in the zip has an ordinary mode.
set -eu
cd "$(dirname "$0")/.."
command -v wixl >/dev/null || tools/install-deps.sh --windows
folder=build-windows-package
tools/build-windows.sh "$folder" -DCMAKE_BUILD_TYPE=Release -DZEDRON_TESTS=OFF >/dev/null
version=$(sed -n 's/^project(zedron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="zedron-$version-win64"
stage="$folder/$name"
rm -rf "$stage" "$folder/$name.zip" "$folder/$name.msi" "$folder/zedron.wxs"
mkdir -p "$stage/include" "$stage/lib"

# The programs without their symbol tables.
for program in zedron.exe delvorak.dll; do
  x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/$program" "$folder/bin/$program"
done
cp "$folder/bin/QKT_UMPD.ini" "$stage/"
cp "$folder/bin/libdelvorak.dll.a" "$stage/lib/"
cp include/delvorak.h include/send_options.h "$stage/include/"

# The texts, with Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$@"; }
crlf docs/windows-package.txt >"$stage/README.txt"
crlf LICENSE >"$stage/LICENSE.txt"
runtime=/usr/share/doc/mingw-w64-x86-64-dev/copyright
compiler=/usr/share/doc/g++-mingw-w64-x86-64-posix/copyright
for file in "$runtime" "$compiler"; do
  [ -f "$file" ] || { echo "package-windows: $file is missing" >&2; exit 1; }
done
{
  cat <<EOF
zedron $version for Windows x64: third-party notices
====================================================

zedron.exe and delvorak.dll are zedron's own code (LICENSE.txt) linked
statically with parts of the MinGW-w64 toolchain that built them:

  1. the MinGW-w64 runtime (its C runtime start-up and support library)
     and winpthreads, the POSIX threads library of MinGW-w64;
  2. the GCC runtime libraries libstdc++ and libgcc, under the GNU General
     Public License version 3 with the GCC Runtime Library Exception,
     version 3.1, whose text is included in part 2.

Their copyright and licence notices follow as the Debian packages that
provided them state them (mingw-w64-x86-64-dev and
g++-mingw-w64-x86-64-posix; the copyright file of each, whole).


1. MinGW-w64 runtime and winpthreads (Debian: mingw-w64-x86-64-dev)
--------------------------------------------------------------------

EOF
  cat "$runtime"
  cat <<'EOF'


2. GCC runtime libraries libstdc++ and libgcc (Debian: g++-mingw-w64-x86-64-posix)
-----------------------------------------------------------------------------------

EOF
  cat "$compiler"
} | crlf >"$stage/THIRD-PARTY-NOTICES.txt"

# The zip: each file with an ordinary mode (programs 0755, the rest 0644)
# and the time of its source, in a stable order.
python3 - "$folder" "$name" <<'EOF'
import os, sys, time, zipfile
folder, name = sys.argv[1:3]
with zipfile.ZipFile(os.path.join(folder, name + ".zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    for root, dirs, files in os.walk(os.path.join(folder, name)):
        dirs.sort()
        for file in sorted(files):
            path = os.path.join(root, file)
            entry = zipfile.ZipInfo(os.path.relpath(path, folder),
                                    time.localtime(os.stat(path).st_mtime)[:6])
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # modes in the Unix form
            mode = 0o755 if file.endswith((".exe", ".dll")) else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            with open(path, "rb") as source:
                archive.writestr(entry, source.read())
EOF

# The installer's source: every staged file its own component (a stable
# GUID from its path), under ProgramFiles64Folder\zedron; the upgrade code
# is zedron's for good, the product code new for each build.
python3 - "$folder" "$name" >"$folder/zedron.wxs" <<'EOF'
import os, sys, uuid
from xml.sax.saxutils import quoteattr
folder, name = sys.argv[1:3]
# wixl takes sources relative to the folder it runs in, the source's own.
os.chdir(folder)
stage = name
upgrade_code = "3D97619E-B198-4D67-AE6A-83D8523DBD47"
namespace = uuid.UUID(upgrade_code)
components = []

def directory(path, indent):
    lines = []
    for entry in sorted(os.listdir(path)):
        full = os.path.join(path, entry)
        relative = os.path.relpath(full, stage).replace(os.sep, "/")
        relative_to_source = full.replace(os.sep, "/")
        key = "_" + uuid.uuid5(namespace, relative).hex
        if os.path.isdir(full):
            lines.append("%s<Directory Id=%s Name=%s>" % (indent, quoteattr("d" + key),
                                                          quoteattr(entry)))
            lines += directory(full, indent + "  ")
            lines.append("%s</Directory>" % indent)
        else:
            guid = str(uuid.uuid5(namespace, "component:" + relative)).upper()
            components.append("c" + key)
            lines.append("%s<Component Id=%s Guid=%s Win64=\"yes\">" % (
                indent, quoteattr("c" + key), quoteattr(guid)))
            lines.append("%s  <File Id=%s Name=%s Source=%s KeyPath=\"yes\"/>" % (
                indent, quoteattr("f" + key), quoteattr(entry), quoteattr(relative_to_source)))
            lines.append("%s</Component>" % indent)
    return lines

files = directory(stage, "          ")
print("""<?xml version="1.0" encoding="utf-8"?>
<!-- zedron's installer, made by tools/package-windows.sh: wixl -a x64 -D Version=X.Y.Z -->
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="zedron" Language="1033" Version="$(var.Version)"
           Manufacturer="zedron maintainers" UpgradeCode="%s">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="zedron $(var.Version) for Windows x64"
             Comments="Sends printer driver spool files to Windows printers."
             Manufacturer="zedron maintainers"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of zedron is already installed."/>
    <Media Id="1" Cabinet="zedron.cab" EmbedCab="yes"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPCOMMENTS" Value="Sends printer driver spool files to Windows printers."/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="zedron">
%s
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Title="zedron" Level="1">
%s
    </Feature>
  </Product>
</Wix>""" % (upgrade_code, "\n".join(files),
             "\n".join('      <ComponentRef Id="%s"/>' % c for c in components)))
EOF
(cd "$folder" && wixl -a x64 -D Version="$version" -o "$name.msi" zedron.wxs)
ls "$(pwd)/$folder/$name.zip" "$(pwd)/$folder/$name.msi"
