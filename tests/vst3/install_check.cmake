# SPDX-License-Identifier: MIT
# Installs the vst3 component under a scratch prefix and checks that the
# bundle lands in <prefix>/lib/vst3 with its library where hosts look for it,
# the factory presets in the shared preset folder,
# and that a host can load it from there. Arguments: BUILD_DIR, PREFIX, ARCH,
# HOST (the kresl5-vst3host program).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component vst3 --prefix ${PREFIX}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
set(bundle "${PREFIX}/lib/vst3/Kresl5.vst3")
if(NOT EXISTS "${bundle}/Contents/${ARCH}/Kresl5.so")
  message(FATAL_ERROR "Kresl5.so not installed into ${bundle}/Contents/${ARCH}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
# The factory presets go into the shared preset folder that hosts search.
set(presets ${installed})
list(FILTER presets INCLUDE REGEX "^share/vst3/presets/oakenpress/Kresl5/[A-Z][A-Za-z ]+\\.vstpreset$")
list(LENGTH presets preset_count)
if(preset_count LESS 6)
  message(FATAL_ERROR "the factory presets are not installed: ${installed}")
endif()
list(REMOVE_ITEM installed ${presets})
if(NOT installed STREQUAL "lib/vst3/Kresl5.vst3/Contents/${ARCH}/Kresl5.so")
  message(FATAL_ERROR "the vst3 component installs more than the bundle's library and presets: ${installed}")
endif()
execute_process(COMMAND ${HOST} ${bundle} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed bundle does not load: ${result}")
endif()
message(STATUS "installed: ${installed}")
