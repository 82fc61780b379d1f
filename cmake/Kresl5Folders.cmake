# SPDX-License-Identifier: MIT
# Which source folders a build takes in. KRESL5_SKIP names folders to leave
# out (for instance -DKRESL5_SKIP="au;render"); a name there stands for that
# folder wherever it is listed, at the top, under tools/ or under tests/.

# kresl5_add_folders(NAME... [BINARY_DIR DIR])
# Adds each named folder of the current source folder that exists and is not
# in KRESL5_SKIP, in the order given. BINARY_DIR, for a single folder, names
# its build folder. A macro, so that the folders are added in the calling
# folder's own scope, as a plain add_subdirectory would be.
macro(kresl5_add_folders)
  cmake_parse_arguments(_kresl5_folders "" "BINARY_DIR" "" ${ARGN})
  list(LENGTH _kresl5_folders_UNPARSED_ARGUMENTS _kresl5_folders_count)
  if(_kresl5_folders_BINARY_DIR AND NOT _kresl5_folders_count EQUAL 1)
    message(FATAL_ERROR "kresl5_add_folders: BINARY_DIR goes with one folder")
  endif()
  foreach(_kresl5_folder ${_kresl5_folders_UNPARSED_ARGUMENTS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_kresl5_folder}/CMakeLists.txt
       AND NOT _kresl5_folder IN_LIST KRESL5_SKIP)
      add_subdirectory(${_kresl5_folder} ${_kresl5_folders_BINARY_DIR})
    endif()
  endforeach()
endmacro()
