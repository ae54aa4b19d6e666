# SPDX-License-Identifier: Apache-2.0
# The unit tests of the Windows build, run under Wine through CTest
# (CMAKE_CROSSCOMPILING_EMULATOR), and so labelled system, as every test
# that needs a server, Wine or root is. Two programs, since GoogleTest's headers
# dominate the build time:
# - windows_unit_tests: the reading and writing code (stream/, sender/)
#   with the recording printer and the platform stand-ins of testing/, as
#   on Linux;
# - windows_platform_tests: the Windows side of platform/ on the real
#   services (spool file, profile strings, language, paths under code page
#   932), with shared/'s SplitPath.
# Included from cmake/windows.cmake.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest is not held to our warnings.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -Wno-error)
endforeach()
include(GoogleTest)

set(testing ${PROJECT_SOURCE_DIR}/testing)
add_library(test_files STATIC ${testing}/spool_builder.cc ${testing}/system_support_windows.cc)
target_include_directories(test_files PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
add_library(test_support STATIC ${testing}/recording_printer.cc ${testing}/spool_file_faults.cc
  ${testing}/test_support.cc)
target_link_libraries(test_support PUBLIC test_files sender stream platform)
add_library(platform_fakes OBJECT ${testing}/platform_fakes.cc)
target_link_libraries(platform_fakes PUBLIC platform)

# The section copy's tests and the export test drive what only Linux has
# (the kernel's copy, a child process without memory, libdelvorak.so).
file(GLOB WINDOWS_UNIT_TEST_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/stream/*_test.cc
  ${PROJECT_SOURCE_DIR}/sender/*_test.cc)
list(FILTER WINDOWS_UNIT_TEST_SOURCES EXCLUDE REGEX "_program_test\\.cc$|/section_copy_test\\.cc$")
add_executable(windows_unit_tests ${WINDOWS_UNIT_TEST_SOURCES}
  $<TARGET_OBJECTS:platform_fakes>)
target_link_libraries(windows_unit_tests PRIVATE test_support sender stream platform gtest
  gtest_main)
gtest_discover_tests(windows_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120 LABELS system)

file(GLOB WINDOWS_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/windows/*_test.cc
  ${PROJECT_SOURCE_DIR}/shared/*_windows_test.cc)
add_executable(windows_platform_tests ${WINDOWS_PLATFORM_TEST_SOURCES})
target_link_libraries(windows_platform_tests PRIVATE test_files shared platform gtest
  gtest_main)
# The locale's group runs under each locale below.
gtest_discover_tests(windows_platform_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  TEST_FILTER "-WindowsLocale.*" PROPERTIES TIMEOUT 120 LABELS system)

# The language, the ANSI code page and the paths under each locale that Wine
# takes them from (LC_ALL; the Japanese and German locales are made by
# tools/test-windows.sh in LOCPATH): locale, language, code page.
foreach(locale "C|0x09|1252" "ja_JP.UTF-8|0x11|932" "de_DE.UTF-8|0x00|1252")
  string(REPLACE "|" ";" fields "${locale}")
  list(GET fields 0 name)
  list(GET fields 1 language)
  list(GET fields 2 code_page)
  add_test(NAME windows_locale_${name}
           COMMAND windows_platform_tests --gtest_filter=WindowsLocale.*:WindowsSplitPath.*)
  set_tests_properties(windows_locale_${name} PROPERTIES TIMEOUT 120 LABELS system ENVIRONMENT
    "LC_ALL=${name};ZEDRON_EXPECTED_LANGUAGE=${language};ZEDRON_EXPECTED_CODE_PAGE=${code_page}")
endforeach()
