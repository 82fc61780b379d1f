# SPDX-License-Identifier: MIT
# WebAssembly build with Debian's Emscripten (package emscripten), for the web
# page. Emscripten's tools run on Node and look for its modules (acorn) in
# Debian's Node folder, which this machine's Node does not search by itself:
# the wasm presets set NODE_PATH=/usr/share/nodejs for that.
#
# The engine keeps its bits here as everywhere: 128-bit WebAssembly SIMD stands
# in for the SSE2 intrinsics of the packed stereo loop (each one an exactly
# rounded IEEE operation, as on x86), and WebAssembly has no fused multiply-add
# for the compiler to contract into.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
if(EXISTS /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
  include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
else()
  # Another Emscripten: emcmake passes its own toolchain, or EMSCRIPTEN names it.
  include($ENV{EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake)
endif()
set(CMAKE_C_FLAGS_INIT "-msimd128 -msse2")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -msse2")
