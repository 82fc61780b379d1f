# SPDX-License-Identifier: MIT
# The Debian package, kresl5_<version>_<arch>.deb, built with CPack from what
# `cmake --install` puts under the prefix /usr: every plug-in format's own
# install rules (lib/vst, lib/lv2, lib/vst3, lib/clap), the renderer in bin
# with its manual page, and the package's copyright and change log.
#   cpack --config build/release/CPackConfig.cmake -B build/package
# Also for a Linux cross build (arm64: kresl5_<version>_arm64.deb).
if(WIN32 OR APPLE OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(KRESL5_PACKAGE_MAINTAINER "Kresl5 developers <kresl5@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(_doc ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${_doc}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${_doc}/changelog ${_doc}/changelog.gz
  DEPENDS ${_doc}/changelog VERBATIM)
add_custom_target(kresl5_package_doc ALL DEPENDS ${_doc}/changelog.gz)
# The copyright file: what the package holds and under which terms, the
# licence, and the notice of CLI11 (compiled into the renderer).
file(READ ${CMAKE_CURRENT_LIST_DIR}/deb/copyright _copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
file(READ ${PROJECT_SOURCE_DIR}/packaging/notices/CLI11.txt _cli11)
file(WRITE ${_doc}/copyright.new "${_copyright}${_licence}\n\n${_cli11}")
configure_file(${_doc}/copyright.new ${_doc}/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/packaging/notices/CLI11.txt)
install(FILES ${_doc}/copyright ${_doc}/changelog.gz
        DESTINATION share/doc/kresl5 COMPONENT doc)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kresl5)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR oakenpress)
set(CPACK_PACKAGE_CONTACT ${KRESL5_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KRESL5_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  # dpkg-shlibdeps reads the target's libraries from the multiarch packages.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sample-rate reducing stereo effect: plug-ins and a renderer")
# The long description; CPack indents it and puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Kresl5 lowers the effective sample rate of a signal, holding values and
ramping or stepping between them; it can smooth the top end and thin out the
bass, and it sets the output level. It has six controls: Kresl, Trim,
Square, Bright, Bassis and Output.

This package holds the effect as plug-ins for the formats that Linux hosts
load, in /usr/lib/vst, /usr/lib/lv2, /usr/lib/vst3 and /usr/lib/clap, and
the offline renderer kresl5, which runs sound files or a demo signal through
the same engine.")
include(CPack)
