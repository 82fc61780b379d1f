# SPDX-License-Identifier: MIT
# Compiler settings shared by every target.
#
# The engine's output is fixed to the bit on every build: no fused multiply-add
# contraction, no fast-math, and on 32-bit x86 doubles live in SSE2 registers,
# never in the x87 unit. kresl5_fp carries these options to every target that
# compiles engine code.

add_compile_options(-Wall -Wextra)
if(KRESL5_WERROR)
  add_compile_options(-Werror)
endif()

add_library(kresl5_fp INTERFACE)
target_compile_options(kresl5_fp INTERFACE -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
   (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86"))
  target_compile_options(kresl5_fp INTERFACE -msse2 -mfpmath=sse)
endif()

if(KRESL5_SANITIZE)
  string(REPLACE ";" "," _san "${KRESL5_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_san})
endif()
