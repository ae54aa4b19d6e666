# SPDX-License-Identifier: Apache-2.0
# The Windows build: zedron.exe, delvorak.dll with its import library and
# the message file in bin/; the layers are the same code as on Linux, the
# platform layer its Windows side. Statically linked runtime: the programs
# import only Windows' own DLLs. Included from the top-level CMakeLists.txt.
set(CMAKE_CXX_VISIBILITY_PRESET default)
add_compile_options(-fno-exceptions)
add_link_options(-static -static-libgcc -static-libstdc++)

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
