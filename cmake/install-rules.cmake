# Installs the public headers and libraries of every module under the morv:: namespace, and the
# package files with which find_package(morv CONFIG) finds them. Headers that a module keeps in
# its src/ folder are not installed, nor are the tests, benchmarks or test support.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(morv_modules morv_exchange morv_package morv_compiler morv_runtime morv_model)

foreach(module IN LISTS morv_modules)
    get_target_property(module_source_dir ${module} SOURCE_DIR)
    install(DIRECTORY "${module_source_dir}/include/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
endforeach()

install(
    TARGETS ${morv_modules}
    EXPORT morvTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    INCLUDES
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

set(morv_config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/morv")
install(
    EXPORT morvTargets
    NAMESPACE morv::
    DESTINATION "${morv_config_dir}")

# The components a user may ask for: the module names without their prefix.
list(TRANSFORM morv_modules REPLACE "^morv_" "" OUTPUT_VARIABLE MORV_COMPONENTS)
list(JOIN MORV_COMPONENTS ", " MORV_COMPONENTS_TEXT)
configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/morvConfig.cmake.in" "${PROJECT_BINARY_DIR}/morvConfig.cmake"
    INSTALL_DESTINATION "${morv_config_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/morvConfigVersion.cmake"
                                  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/morvConfig.cmake" "${PROJECT_BINARY_DIR}/morvConfigVersion.cmake"
        DESTINATION "${morv_config_dir}")
