# SPDX-License-Identifier: Apache-2.0
# The Debian packages, which tools/package.sh builds with CPack, split as
# Debian splits a program with its libraries: one package per install
# component. Every install rule names its component; each component is one
# zedron_package() stanza at the end of this file (package name, section,
# description, the packages of ours that it needs). Every package carries
# the copyright file and the changelog in /usr/share/doc/PACKAGE; a library's
# package also its shlibs line and an ldconfig trigger. The top
# CMakeLists.txt includes CPack once every install rule is known.

set(ZEDRON_DEBIAN_REVISION 1)
set(ZEDRON_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)

# The changelog's newest entry names the version that is packaged.
file(STRINGS ${ZEDRON_DEBIAN_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^zedron \\(([^)]*)\\) " OR
   NOT CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION}-${ZEDRON_DEBIAN_REVISION}")
  message(FATAL_ERROR "cmake/debian/changelog: the newest entry is not "
                      "${PROJECT_VERSION}-${ZEDRON_DEBIAN_REVISION}: ${changelog_head}")
endif()

# Compresses SOURCE into the build folder's OUTPUT when the project is built,
# as Debian wants manual pages and changelogs: the best compression, and no
# name or time stamp, so that the same source gives the same bytes.
function(zedron_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9nc \"$0\" >\"$1\"" ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  file(RELATIVE_PATH target ${CMAKE_BINARY_DIR} ${output})
  string(MAKE_C_IDENTIFIER ${target} target)
  add_custom_target(gzip_${target} ALL DEPENDS ${output})
endfunction()

# Installs the manual page SOURCE (section 1), compressed, with the programs
# or with the component given after it.
function(zedron_man_page source)
  set(component programs)
  if(ARGC GREATER 1)
    set(component ${ARGV1})
  endif()
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/man/${name}.gz)
  zedron_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${source} ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

zedron_gzip(${ZEDRON_DEBIAN_DIR}/changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)

# zedron_package(COMPONENT PACKAGE SECTION DESCRIPTION [LIBRARY]
#                [DEPENDS COMPONENT...])
# Makes the install component COMPONENT the Debian package PACKAGE in
# SECTION. DESCRIPTION is its summary line, then the extended description.
# DEPENDS names the components whose packages it needs at this very version
# (what the system's own libraries give, dpkg-shlibdeps finds). A LIBRARY
# package gets the shlibs line of its library and, instead of maintainer
# scripts that run ldconfig, a trigger for it.
macro(zedron_package component package section description)
  cmake_parse_arguments(package_arg "LIBRARY" "" "DEPENDS" ${ARGN})
  string(TOUPPER ${component} package_upper)
  set(CPACK_DEBIAN_${package_upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${package_upper}_PACKAGE_SECTION ${section})
  set(CPACK_DEBIAN_${package_upper}_DESCRIPTION "${description}")
  set(CPACK_COMPONENT_${package_upper}_DEPENDS ${package_arg_DEPENDS})
  if(package_arg_LIBRARY)
    # CPack writes a postinst and a postrm that call ldconfig for a package
    # with a shared library unless the package names scripts of its own: it
    # is given a postinst and a postrm that do not exist, so that it has no
    # maintainer scripts at all, and the trigger does ldconfig's work.
    set(CPACK_DEBIAN_${package_upper}_PACKAGE_CONTROL_EXTRA
        ${ZEDRON_DEBIAN_DIR}/triggers ${ZEDRON_DEBIAN_DIR}/none/postinst
        ${ZEDRON_DEBIAN_DIR}/none/postrm)
  endif()
  # Only packages carry these: an install to a prefix has no use for them.
  install(FILES ${ZEDRON_DEBIAN_DIR}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endmacro()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME zedron)
set(CPACK_PACKAGE_VENDOR "zedron")
set(CPACK_PACKAGE_CONTACT "zedron maintainers <maintainers@zedron.invalid>")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZEDRON_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

zedron_package(programs zedron utils
"sends printer driver spool files to CUPS printers or files
zedron reads a spool file that a printer driver's rendering side wrote in
the device's escape-record language, rebuilds the job in the form the device
expects (a new job header, the pages in forward or reverse order, collated
or not, with the copies made by sending the pages again) and sends it to a
CUPS destination or a file, page data byte for byte.

This package holds the zedron command, the CUPS filter zedrontoraw with its
PPD and MIME type (so that a queue prints spool files itself), the
inspector zedron-inspect, which shows what a spool file holds and what
sending it would do, and their manual pages."
  DEPENDS libspooler)

zedron_package(libdelvorak libdelvorak1 libs
"zedron's send entry, shared library
libdelvorak sends one printer driver spool file, rebuilt in the form the
device expects, to a printer of the spooler's C API (libspooler): its one
call, KVR_DllCall, sends as the zedron command does, and another program
may call it with a printer and a document of its own.

This package holds the shared library."
  LIBRARY DEPENDS libspooler)

zedron_package(libspooler libspooler1 libs
"zedron's printers, shared library
libspooler opens the printers that zedron sends jobs to, behind a small C
API: a file printer that writes a document whole or not at all, and CUPS
destinations as lp sees them, whose module is loaded only when a job goes
to one.

This package holds the shared library and its CUPS printer module."
  LIBRARY)

zedron_package(dev zedron-dev libdevel
"zedron's send entry and printers, development files
The headers, pkg-config files and linker links for building programs that
send printer driver spool files through libdelvorak (KVR_DllCall) to the
printers of libspooler."
  DEPENDS libdelvorak libspooler)

zedron_package(printer_app zedron-printer-app utils
"printer application that prints zedron spool files over IPP
zedron-printer-app makes the device an IPP printer of its own, on PAPPL:
CUPS, desktops and any IPP client see a network printer that takes printer
driver spool files (application/vnd.zedron-spool) and sends them to the
device as the zedron CUPS filter does, with copies, page ranges, collation
and page order, through PAPPL's job queue, web interface and command line.

This package holds the program, its systemd unit and its manual page."
  DEPENDS programs)
# Finding devices and DNS-SD device names need avahi-daemon; without it the
# server runs and adds printers by their device URI.
set(CPACK_DEBIAN_PRINTER_APP_PACKAGE_RECOMMENDS avahi-daemon)
