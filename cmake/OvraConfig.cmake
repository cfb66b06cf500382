# find_package(Ovra) gives the targets Ovra::ovra, Ovra::ovra-pack and Ovra::ovra-player, and ovra_add_module.

include(${CMAKE_CURRENT_LIST_DIR}/require_clang.cmake)

include(CMakeFindDependencyMacro)
find_dependency(fmt)
find_dependency(nlohmann_json)
find_dependency(Threads)

include(${CMAKE_CURRENT_LIST_DIR}/OvraTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ovra_add_module.cmake)
