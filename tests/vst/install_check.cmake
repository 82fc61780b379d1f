# SPDX-License-Identifier: MIT
# Installs the vst component into a scratch prefix, with HOME pointing at a
# scratch folder, and checks that the plug-in lands in <prefix>/lib/vst and
# nothing in HOME (scripts/install.sh is the per-user install). Arguments:
# BUILD_DIR, HOME_DIR, PREFIX.
file(REMOVE_RECURSE "${HOME_DIR}" "${PREFIX}")
file(MAKE_DIRECTORY "${HOME_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${HOME_DIR}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --component vst --prefix ${PREFIX}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
if(NOT EXISTS "${PREFIX}/lib/vst/Kresl5.so")
  message(FATAL_ERROR "Kresl5.so not installed into ${PREFIX}/lib/vst")
endif()
file(GLOB in_home RELATIVE "${HOME_DIR}" "${HOME_DIR}/*" "${HOME_DIR}/.*")
if(in_home)
  message(FATAL_ERROR "the install wrote into HOME: ${in_home}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
message(STATUS "installed: ${installed}")
