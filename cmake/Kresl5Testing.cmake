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
