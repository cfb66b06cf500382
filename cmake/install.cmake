# What `cmake --install` gives: the library, its headers, the two programs, the jar and the CMake package "Ovra".

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/Ovra)
set(header_folder ${CMAKE_INSTALL_INCLUDEDIR}/ovra)

file(RELATIVE_PATH library_from_programs ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(ovra-pack ovra-player PROPERTIES INSTALL_RPATH $ORIGIN/${library_from_programs})

install(TARGETS ovra ovra-pack ovra-player EXPORT OvraTargets INCLUDES DESTINATION ${header_folder})
install(DIRECTORY src/ ${PROJECT_BINARY_DIR}/include/ DESTINATION ${header_folder}
        FILES_MATCHING PATTERN *.h PATTERN display EXCLUDE)
install_jar(ovra_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)

write_basic_package_version_file(OvraConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT OvraTargets NAMESPACE Ovra:: DESTINATION ${package_folder})
install(FILES cmake/OvraConfig.cmake cmake/ovra_add_module.cmake cmake/require_clang.cmake
              ${PROJECT_BINARY_DIR}/OvraConfigVersion.cmake
        DESTINATION ${package_folder})
