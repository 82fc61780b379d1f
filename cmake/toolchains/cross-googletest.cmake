# SPDX-License-Identifier: MIT
# Included right after project(Kresl5) in the MinGW-w64 and the arm64 cross
# builds: builds GoogleTest from Debian's source package (package googletest,
# shipped with libgtest-dev) for the target and makes find_package(GTest) find it, so the
# test folders need no target-specific code. For Windows also prepares the Wine prefix
# once, so that test discovery after the build does not wait for it.

if(NOT KRESL5_BUILD_TESTS AND DEFINED KRESL5_BUILD_TESTS)
  return()
endif()

set(KRESL5_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${KRESL5_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${KRESL5_GOOGLETEST_SOURCE} "
                      "(Debian package googletest; scripts/setup.sh base installs it)")
endif()

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KRESL5_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
foreach(_t gtest gtest_main gmock gmock_main)
  if(TARGET ${_t} AND NOT TARGET GTest::${_t})
    add_library(GTest::${_t} ALIAS ${_t})
  endif()
endforeach()

# A package configuration that only names the targets built above.
set(_cfg ${CMAKE_BINARY_DIR}/_googletest/config)
file(WRITE ${_cfg}/GTestConfig.cmake
     "# GoogleTest built inside this tree (see cmake/toolchains/cross-googletest.cmake)\n"
     "set(GTest_FOUND TRUE)\n")
set(GTest_DIR ${_cfg} CACHE PATH "" FORCE)

if(WIN32)
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare RESULT_VARIABLE _wine_rc)
  if(NOT _wine_rc EQUAL 0)
    message(WARNING "The Wine prefix could not be prepared; the tests will not run")
  endif()
endif()
