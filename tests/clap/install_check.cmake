# SPDX-License-Identifier: MIT
# Installs the clap component under a scratch prefix, with DESTDIR, and
# checks that the file lands in <prefix>/lib/clap and nowhere else.
# Arguments: BUILD_DIR, WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}/root HOME=${WORK_DIR}/home
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --component clap --prefix /opt/kresl5
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
if(NOT installed STREQUAL "root/opt/kresl5/lib/clap/Kresl5.clap")
  message(FATAL_ERROR "installed: ${installed}")
endif()
