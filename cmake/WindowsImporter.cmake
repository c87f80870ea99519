# SPDX-License-Identifier: GPL-3.0-or-later
# The importer's libraries for the Windows tree: pugixml, libxml2 and libcsv, which Debian has
# not got for MinGW, built here with the same compiler from Debian's own source packages, of the
# versions the Linux tree links, Debian's patches applied (scripts/debian-source fetches them
# through apt from the machine's Debian mirrors, once, into VIRADAVA_DEBIAN_SOURCES). Only what
# the importer calls is built: libxml2's XML parser with its SAX handlers, its HTML parser and
# its tree; neither the network, nor catalogs, XInclude, compression, iconv or ICU (the importer
# hands both parsers UTF-8 and tells them so), nor its programs and tests.
#
# Makes the targets pugixml::pugixml, LibXml2::LibXml2 and viradava_libcsv, which import/ links.

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(viradava_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(viradava_cache "$ENV{HOME}/.cache")
endif()
set(VIRADAVA_DEBIAN_SOURCES "${viradava_cache}/viradava/debian-sources" CACHE PATH
    "Where the Debian source packages of the Windows tree's importer libraries are kept")

execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-source ${VIRADAVA_DEBIAN_SOURCES}
          libpugixml-dev libxml2-dev libcsv-dev
  OUTPUT_VARIABLE viradava_source_folders
  ERROR_VARIABLE viradava_source_log
  RESULT_VARIABLE viradava_source_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT viradava_source_status EQUAL 0)
  message(FATAL_ERROR "The sources of pugixml, libxml2 and libcsv could not be had through apt:\n"
                      "${viradava_source_log}\n"
                      "Configure with -DVIRADAVA_BUILD_IMPORTER=OFF for a tree without t4t import.")
endif()
string(REPLACE "\n" ";" viradava_source_folders "${viradava_source_folders}")
list(GET viradava_source_folders 0 viradava_pugixml_source)
list(GET viradava_source_folders 1 viradava_libxml2_source)
list(GET viradava_source_folders 2 viradava_libcsv_source)
message(STATUS "The importer's libraries from ${viradava_pugixml_source}, "
               "${viradava_libxml2_source} and ${viradava_libcsv_source}")

enable_language(C)

# pugixml: its one source, with its own default configuration, as Debian builds it.
add_library(viradava_pugixml STATIC ${viradava_pugixml_source}/src/pugixml.cpp)
target_include_directories(viradava_pugixml SYSTEM INTERFACE ${viradava_pugixml_source}/src)
target_compile_options(viradava_pugixml PRIVATE -w)
add_library(pugixml::pugixml ALIAS viradava_pugixml)

# libcsv: one source and its header, seen through a folder of their own.
set(viradava_libcsv_headers ${PROJECT_BINARY_DIR}/libcsv-headers)
file(MAKE_DIRECTORY ${viradava_libcsv_headers})
configure_file(${viradava_libcsv_source}/csv.h ${viradava_libcsv_headers}/csv.h COPYONLY)
add_library(viradava_libcsv STATIC ${viradava_libcsv_source}/libcsv.c)
target_include_directories(viradava_libcsv SYSTEM PUBLIC ${viradava_libcsv_headers})
target_compile_options(viradava_libcsv PRIVATE -w)

# libxml2 through its own CMake build, in a function so that its options stay there.
function(viradava_add_libxml2 source)
  set(BUILD_SHARED_LIBS OFF)
  foreach(part C14N CATALOG DEBUG DOCB FTP HTTP ICONV ICU LEGACY LZMA MODULES PATTERN PROGRAMS
               PYTHON READER REGEXPS SCHEMAS SCHEMATRON TESTS WRITER XINCLUDE XPATH XPTR ZLIB)
    set(LIBXML2_WITH_${part} OFF)
  endforeach()
  foreach(part HTML ISO8859X OUTPUT PUSH SAX1 THREADS TREE VALID)
    set(LIBXML2_WITH_${part} ON)
  endforeach()
  add_subdirectory(${source} ${PROJECT_BINARY_DIR}/libxml2 EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(LibXml2 PRIVATE -w)
endfunction()
viradava_add_libxml2(${viradava_libxml2_source})
