# SPDX-License-Identifier: MIT
# The link rules of a plug-in module, the same for every format: nothing but
# the names the format's host looks up leaves the library, and nothing is left
# for the host's process to resolve.
#
#   kresl5_plugin_module(TARGET [EXPORTS linux-version-script] [MAC_EXPORTS list-file]
#                        [SHARED_RUNTIMES])
#
# Hidden visibility for everything the sources do not mark; on Linux the
# version script names exactly the exported symbols (Windows builds name
# theirs in the source or a module definition file, macOS builds in an
# exported-symbols list); on Linux and Windows no undefined symbol may remain
# (Apple's linker refuses them by default). On Linux the C++ run-time and
# libgcc are linked in, as the Windows builds link them: a host built with
# another C++ run-time may have loaded its own libstdc++ first, and the
# version script keeps the copy inside. Sanitizer builds keep the shared
# run-times, which the sanitizers' own run-times expect, and so does a module
# marked SHARED_RUNTIMES (the Linux stand-in of the Audio Unit, which on a Mac
# uses the system's C++ library, and whose tests replace operator new).
function(kresl5_plugin_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SHARED_RUNTIMES" "EXPORTS;MAC_EXPORTS" "")
  set_target_properties(${target} PROPERTIES
    PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(APPLE)
    if(arg_MAC_EXPORTS)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_MAC_EXPORTS})
      target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${arg_MAC_EXPORTS}")
    endif()
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  if(NOT WIN32 AND NOT KRESL5_SANITIZE AND NOT arg_SHARED_RUNTIMES)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(NOT WIN32 AND arg_EXPORTS)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORTS})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${arg_EXPORTS}")
  endif()
endfunction()
