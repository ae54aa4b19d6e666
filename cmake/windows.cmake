# SPDX-License-Identifier: Apache-2.0
# The Windows build: zedron.exe, delvorak.dll with its import library and
# the message file in bin/; the layers are the same code as on Linux, the
# platform layer its Windows side. Statically linked runtime: the programs
# import only Windows' own DLLs. Included from the top-level CMakeLists.txt.
set(CMAKE_CXX_VISIBILITY_PRESET default)
add_compile_options(-fno-exceptions)
add_link_options(-static -static-libgcc -static-libstdc++)

# zedron_version_resource(TARGET FILE_NAME DESCRIPTION [MANIFEST FILE])
# Gives TARGET, built as FILE_NAME, a version resource from the project's
# version (cmake/version.rc.in): file and product version, the product and
# company names, DESCRIPTION and the original file name; and the image
# version in its header. A program also gets its application manifest FILE
# (configured with the same values).
set(ZEDRON_PRODUCT zedron)
set(ZEDRON_COMPANY "zedron maintainers")
set(ZEDRON_COPYRIGHT "Copyright 2026 zedron maintainers")
function(zedron_version_resource target file_name description)
  cmake_parse_arguments(resource "" "MANIFEST" "" ${ARGN})
  set(ZEDRON_RC_FILE_NAME ${file_name})
  get_filename_component(ZEDRON_RC_INTERNAL_NAME ${file_name} NAME_WE)
  set(ZEDRON_RC_DESCRIPTION "${description}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ZEDRON_RC_FILE_TYPE VFT_APP)
  else()
    set(ZEDRON_RC_FILE_TYPE VFT_DLL)
  endif()
  set(ZEDRON_RC_MANIFEST "")
  if(resource_MANIFEST)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.manifest)
    configure_file(${resource_MANIFEST} ${manifest} @ONLY)
    set(ZEDRON_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # CMake's link line names the image version of the target's VERSION (0.0
  # without one) after the link options, and a program with a VERSION gets
  # a versioned file name: the version goes after it, among the libraries,
  # where the linker's last word holds.
  target_link_libraries(${target} PRIVATE
    -Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR})
endfunction()

add_subdirectory(platform)
add_subdirectory(stream)
add_subdirectory(sender)
add_subdirectory(shared)
add_subdirectory(launcher)

if(ZEDRON_TESTS)
  enable_testing()
  include(testing/unit_tests_windows.cmake)
  if(EXISTS ${PROJECT_SOURCE_DIR}/testing/windows/CMakeLists.txt)
    add_subdirectory(testing/windows)
  endif()
endif()
