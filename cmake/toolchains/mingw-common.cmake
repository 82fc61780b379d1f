# SPDX-License-Identifier: MIT
# Shared part of the MinGW-w64 cross toolchains. The including file sets
# KRESL5_MINGW_TRIPLE (x86_64-w64-mingw32 or i686-w64-mingw32) and
# CMAKE_SYSTEM_PROCESSOR first.
#
# The posix thread flavour of the compilers is used so that test programs may
# use std::thread; winpthreads, libgcc and libstdc++ are linked statically, so
# the plug-in DLLs and the test programs need only the system's own DLLs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(_triple ${KRESL5_MINGW_TRIPLE})
find_program(CMAKE_C_COMPILER NAMES ${_triple}-gcc-posix ${_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_triple}-g++-posix ${_triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_triple}-windres)
find_program(CMAKE_OBJDUMP NAMES ${_triple}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not hand the Linux libraries to the cross build.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${_triple}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(_kresl5_static "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kresl5_static}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kresl5_static}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kresl5_static}")

# Test programs run under Wine, in the project's own Wine prefix.
get_filename_component(_kresl5_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_kresl5_root}/scripts/wine.sh")

# GoogleTest is built from Debian's source package inside the cross build, as
# Debian's libgtest is built for Linux. Applies to this project only, not to
# CMake's own compiler checks.
set(CMAKE_PROJECT_Kresl5_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/cross-googletest.cmake")
