# ovra_add_module(<target> [NAME <name>] [DESTINATION <folder>] SOURCES <source>...)
#
# Builds a hot-update code module as <folder>/<name>.dll.bytes, ready to be packed. <name> is the name that the module
# states, by default <target>; <folder> is by default the current build folder.
#
# The same source and settings give the same bytes, wherever the game, its build folder and Ovra lie: so a release that
# changes no code ships the very bundle of the release before it, and no client fetches that again. Nothing of the
# build's time or place goes into a module, and its own code should put in none either, such as __DATE__.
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

  # The name of a source file lands in the symbol table, so that of the stamp is the same in every module.
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}/module_stamp.cpp)
  file(CONFIGURE OUTPUT ${stamp} CONTENT [[
#include "platform/modules/module_stamp.h"

OVRA_STAMP_MODULE("@module_NAME@");
]] @ONLY)

  add_library(${target} MODULE ${module_SOURCES} ${stamp})
  target_link_libraries(${target} PRIVATE Ovra::ovra)
  # Paths go in with origins of errors and with debugging records; these become relative to the game or to the headers.
  get_target_property(headers Ovra::ovra INTERFACE_INCLUDE_DIRECTORIES)
  string(GENEX_STRIP "${headers}" headers)  # Those of a build tree, which maps its own.
  foreach(folder ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${headers})
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${folder}/=)
  endforeach()
  # No search path: the client has loaded all that a module needs, and must not look for code in a build folder.
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${module_NAME} SUFFIX ".dll.bytes"
                                             LIBRARY_OUTPUT_DIRECTORY ${module_DESTINATION} SKIP_BUILD_RPATH ON)
endfunction()
