# ovra_add_module(<target> [NAME <name>] [DESTINATION <folder>] SOURCES <source>...)
#
# Builds a hot-update code module as <folder>/<name>.dll.bytes, ready to be packed. <name> is the name that the module
# states, by default <target>; <folder> is by default the current build folder.
#
# To use another module, include its headers and list it earlier in need_load_dll.txt. Do not link to it.
#
# A module's static set-up must not throw: it runs inside the system's loader, which lets no exception out, so the
# process would end there. Leave what can fail to the components that the module registers.
function(ovra_add_module target)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "NAME;DESTINATION" "SOURCES")
  if(module_UNPARSED_ARGUMENTS OR NOT module_SOURCES)
    message(FATAL_ERROR "Usage: ovra_add_module(<target> [NAME <name>] [DESTINATION <folder>] SOURCES <source>...)")
  endif()
  if(NOT DEFINED module_NAME)
    set(module_NAME ${target})
  endif()
  if(NOT DEFINED module_DESTINATION)
    set(module_DESTINATION ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_stamp.cpp)
  file(CONFIGURE OUTPUT ${stamp} CONTENT [[
#include "platform/modules/module_stamp.h"

OVRA_STAMP_MODULE("@module_NAME@");
]] @ONLY)

  add_library(${target} MODULE ${module_SOURCES} ${stamp})
  target_link_libraries(${target} PRIVATE Ovra::ovra)
  # No search path: the client has loaded all that a module needs, and must not look for code in a build folder.
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${module_NAME} SUFFIX ".dll.bytes"
                                             LIBRARY_OUTPUT_DIRECTORY ${module_DESTINATION} SKIP_BUILD_RPATH ON)
endfunction()
