# SPDX-License-Identifier: MIT
# Cross build for Linux on arm64 with Debian's g++-aarch64-linux-gnu. The
# libraries of the target (libsndfile, lilv) come from Debian's arm64
# packages beside the machine's own (multiarch: scripts/setup.sh arm64), in
# /usr/lib/aarch64-linux-gnu; the headers are shared. Test programs run under
# qemu-aarch64 on the machine's own root, so that the dynamic loader and the C
# library both come from Debian's libc6:arm64 (which those libraries bring):
# the cross compiler's copy in /usr/aarch64-linux-gnu is another build of the
# same version, and its loader with the multiarch C library hangs in the
# second pthread_create.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)
find_program(CMAKE_OBJDUMP NAMES aarch64-linux-gnu-objdump)
find_program(CMAKE_NM NAMES aarch64-linux-gnu-nm)
find_program(CMAKE_STRIP NAMES aarch64-linux-gnu-strip)

# Only the target's libraries: the machine's own x86-64 ones are never found.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(KRESL5_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KRESL5_QEMU_AARCH64} -L /)

# GoogleTest from Debian's sources, built for the target (as for Windows).
set(CMAKE_PROJECT_Kresl5_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/cross-googletest.cmake")
