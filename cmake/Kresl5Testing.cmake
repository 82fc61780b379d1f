# SPDX-License-Identifier: MIT
# Test discovery for the GoogleTest programs.
find_package(GTest REQUIRED)
include(GoogleTest)

# kresl5_discover_tests(TARGET [gtest_discover_tests options...])
# Listing a test program's tests runs it once at build time; under Wine a cold
# start alone can take seconds, so every list gets a generous time limit. A
# DISCOVERY_TIMEOUT given here wins.
function(kresl5_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()

# Stops the configuration when a CMakeLists.txt below DIR calls
# gtest_discover_tests itself: its short default time limit makes listing
# fail at random under Wine.
function(kresl5_check_discovery_calls dir)
  file(GLOB_RECURSE lists ${dir}/CMakeLists.txt)
  foreach(list ${lists})
    file(STRINGS ${list} calls REGEX "^[ \t]*gtest_discover_tests[ \t]*\\(")
    if(calls)
      message(FATAL_ERROR "${list}: list the tests with kresl5_discover_tests "
                          "(cmake/Kresl5Testing.cmake), not gtest_discover_tests")
    endif()
  endforeach()
endfunction()
