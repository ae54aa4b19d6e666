# SPDX-License-Identifier: Apache-2.0
# What an install needs from the build beyond the targets: the compressed
# manual pages. Every install rule names its component, one for each Debian
# package that debian/ builds (programs: zedron, libdelvorak: libdelvorak1,
# libspooler: libspooler1, dev: zedron-dev, printer_app: zedron-printer-app),
# so that `cmake --install --component` installs one package's files; which
# file goes into which package, debian/*.install says.

# The version that debian/changelog's newest entry names is the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^zedron \\(([^)]*)\\) " OR
   NOT CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION}")
  message(FATAL_ERROR "debian/changelog: the newest entry is not ${PROJECT_VERSION}: "
                      "${changelog_head}")
endif()

# Compresses SOURCE into the build folder's OUTPUT when the project is built,
# as Debian wants manual pages: the best compression, and no name or time
# stamp, so that the same source gives the same bytes. The command makes
# OUTPUT's folder, which not every generator makes for it.
function(zedron_gzip source output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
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
