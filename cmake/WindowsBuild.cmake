# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows tree (cross-built with cmake/mingw-w64-x86_64.cmake) takes from the building
# machine: nlohmann-json, which is header-only, and GoogleTest and the importer's libraries,
# built from Debian's sources with the same compiler. None is found the Linux way: the toolchain
# looks only in the MinGW tree.

# The Debian header, seen through a folder of its own so that no other header of the building
# machine gets into the include path.
set(viradava_host_headers ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${viradava_host_headers})
file(CREATE_LINK /usr/include/nlohmann ${viradava_host_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${viradava_host_headers})
set(nlohmann_json_FOUND TRUE)

if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's own build names its targets GTest::gtest and GTest::gtest_main too.
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

# Every program here needs Windows 10 (its per-monitor DPI calls among others): the header says
# so, and an older Windows refuses to start it rather than failing inside.
add_link_options(-Wl,--major-subsystem-version,10,--minor-subsystem-version,0
                 -Wl,--major-os-version,10,--minor-os-version,0)

# t4t import (and its tests) with pugixml, libxml2 and libcsv built from Debian's source packages,
# which apt fetches once (cmake/WindowsImporter.cmake).
option(VIRADAVA_BUILD_IMPORTER "Build the importer and t4t import" ON)
if(VIRADAVA_BUILD_IMPORTER AND NOT VIRADAVA_PROGRAM_ONLY)
  include(cmake/WindowsImporter.cmake)
endif()
