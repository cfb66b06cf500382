# find_package(Ovra) gives the targets Ovra::ovra, Ovra::ovra-pack and Ovra::ovra-player, and ovra_add_module.

include(${CMAKE_CURRENT_LIST_DIR}/require_clang.cmake)

# Modules are built as they ship unless the game asks for another build type, such as Debug for a debugger.
get_property(ovra_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT ovra_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Release to build modules as they ship, Debug for a debugger" FORCE)
endif()

include(CMakeFindDependencyMacro)
find_dependency(fmt)
find_dependency(nlohmann_json)
find_dependency(Threads)

include(${CMAKE_CURRENT_LIST_DIR}/OvraTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ovra_add_module.cmake)
