# SPDX-License-Identifier: MIT
# The project's one version, set by project() in the top CMakeLists.txt, as
# every built file that carries it gets it: the header kresl5/version.h for
# the plug-ins' sources (target kresl5_version) and variables for the data
# files that are configured (the LV2 manifest, the Audio Unit bundle's
# Info.plist, the Debian change log).
#
# The VST 2.4 vendor version (1000) and the Audio Unit component version
# (0x00010000) are identities of their own, fixed in vst/src/kresl5.h and
# au/src/Kresl5.h: they do not follow this version.

set(KRESL5_VERSION ${PROJECT_VERSION})

# LV2 has no major version, and a minor version of 0 or an odd minor or micro
# version marks a development build that hosts may hide. A release maps to
#   minor = 100 * major + 2 * minor, micro = 2 * patch
# (1.0.0 is 100.0, 1.2.3 is 104.6), which is even and grows with the version.
if(PROJECT_VERSION_MINOR GREATER_EQUAL 50 OR PROJECT_VERSION_MAJOR LESS 1)
  message(FATAL_ERROR "the LV2 version cannot carry ${PROJECT_VERSION}: see cmake/Kresl5Version.cmake")
endif()
math(EXPR KRESL5_LV2_MINOR_VERSION "100 * ${PROJECT_VERSION_MAJOR} + 2 * ${PROJECT_VERSION_MINOR}")
math(EXPR KRESL5_LV2_MICRO_VERSION "2 * ${PROJECT_VERSION_PATCH}")

set(KRESL5_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version/version.h.in
               ${KRESL5_GENERATED_INCLUDE}/kresl5/version.h @ONLY)
add_library(kresl5_version INTERFACE)
target_include_directories(kresl5_version INTERFACE ${KRESL5_GENERATED_INCLUDE})
