# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686).
# The project's flags put doubles in SSE2 registers on this processor.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KRESL5_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
