# Installs the public headers and libraries of every module under the morv:: namespace. Headers
# that a module keeps in its src/ folder (internal records) are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(morv_modules morv_exchange morv_package morv_compiler morv_runtime)

foreach(module IN LISTS morv_modules)
    get_target_property(module_source_dir ${module} SOURCE_DIR)
    install(DIRECTORY "${module_source_dir}/include/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
endforeach()

install(
    TARGETS ${morv_modules}
    EXPORT morvTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    INCLUDES
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

set(morv_config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/morv")
install(
    EXPORT morvTargets
    NAMESPACE morv::
    DESTINATION "${morv_config_dir}")
file(WRITE "${PROJECT_BINARY_DIR}/morvConfig.cmake"
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/morvTargets.cmake\")\n")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/morvConfigVersion.cmake"
                                  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/morvConfig.cmake" "${PROJECT_BINARY_DIR}/morvConfigVersion.cmake"
        DESTINATION "${morv_config_dir}")
