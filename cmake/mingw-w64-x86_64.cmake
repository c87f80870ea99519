# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's MinGW-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The compilers are the "posix" flavour (g++-mingw-w64-x86-64-posix): GCC 12's "win32" thread
# model has no std::thread, std::mutex or std::condition_variable, which the core uses; the posix
# one has them through winpthreads. Everything is linked statically (libgcc, libstdc++,
# winpthread), so that one .exe runs on a bare Windows 10 or 11 and needs only the system's
# DLLs (KERNEL32, msvcrt, ADVAPI32, SHELL32 and the like).
#
# Programs built here run under Wine on the building machine: CTest and the build start them
# through scripts/wine-run, which keeps a Wine prefix of its own in the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIRADAVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIRADAVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIRADAVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VIRADAVA_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW tree only, never from the building machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${VIRADAVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 is the oldest system the programs are meant for.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
