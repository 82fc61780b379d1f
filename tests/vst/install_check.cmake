# Installs the vst component with HOME pointing at a scratch folder and checks
# the plug-in lands in its .vst folder. Arguments: BUILD_DIR, HOME_DIR.
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${HOME_DIR}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --component vst
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
if(NOT EXISTS "${HOME_DIR}/.vst/Kresl5.so")
  message(FATAL_ERROR "Kresl5.so not installed into ${HOME_DIR}/.vst")
endif()
file(GLOB installed RELATIVE "${HOME_DIR}" "${HOME_DIR}/*" "${HOME_DIR}/.vst/*")
message(STATUS "installed: ${installed}")
