# SPDX-License-Identifier: Apache-2.0
# Installs the public headers and libraries of every module under the morv:: namespace, the
# package files with which find_package(morv CONFIG) finds them, the licence, README and changelog,
# the morv-inspect tool into bin/ with its bash completion and (where help2man made it) its man
# page and, when it is built, the Python package morv. Headers that a
# module keeps in its src/ folder are not installed, nor are the tests, benchmarks or test support.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(morv_modules GLOBAL PROPERTY MORV_MODULES)

foreach(module IN LISTS morv_modules)
    get_target_property(module_source_dir ${module} SOURCE_DIR)
    install(DIRECTORY "${module_source_dir}/include/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
endforeach()
install(FILES "${MORV_VERSION_HEADER_DIR}/morv/version.hpp"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/morv")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md"
              "${PROJECT_SOURCE_DIR}/CHANGELOG.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(
    TARGETS ${morv_modules}
    EXPORT morvTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    INCLUDES
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

# The command-line tool, when it is built, beside the libraries; the files it made of its own
# commands where bash-completion and man look for them.
if(TARGET morv_inspect)
    install(TARGETS morv_inspect RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    get_target_property(morv_inspect_completion morv_inspect MORV_BASH_COMPLETION)
    install(
        FILES "${morv_inspect_completion}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME morv-inspect)
    get_target_property(morv_inspect_man_page morv_inspect MORV_MAN_PAGE)
    if(morv_inspect_man_page)
        install(FILES "${morv_inspect_man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    endif()
endif()

# The Python package, when it is built, in the interpreter's folder for compiled packages taken
# relative to the prefix (MORV_PYTHON_INSTALL_DIR), as the component python: the extension module
# and everything the build put beside it. `cmake --install <build> --component python` installs it
# alone; the pip build (setup.py) does so.
if(TARGET morv_python)
    if(NOT DEFINED MORV_PYTHON_INSTALL_DIR)
        # The interpreter's own scheme with the prefix left out, e.g. lib/python3.11/site-packages.
        # Debian's interpreter puts the packages of a prefix under local/ by default, yet reads
        # <prefix>/lib/python3.X/dist-packages for both /usr and /usr/local: that folder, then.
        execute_process(
            COMMAND
                "${Python3_EXECUTABLE}" -c
                "import sysconfig; scheme = sysconfig.get_default_scheme(); \
path = sysconfig.get_path('platlib', scheme, vars={'base': '', 'platbase': ''}).lstrip('/'); \
print(path.removeprefix('local/') if scheme == 'posix_local' else path, end='')"
            OUTPUT_VARIABLE morv_python_platlib
            COMMAND_ERROR_IS_FATAL ANY)
        set(MORV_PYTHON_INSTALL_DIR "${morv_python_platlib}"
            CACHE STRING "Where the Python package morv is installed, relative to the prefix")
    endif()
    set(morv_python_package_dir "${MORV_PYTHON_INSTALL_DIR}/morv")
    # Built with shared libraries, the module finds them in the prefix's library folder.
    if(BUILD_SHARED_LIBS)
        file(RELATIVE_PATH morv_python_to_libdir "/prefix/${morv_python_package_dir}"
             "/prefix/${CMAKE_INSTALL_LIBDIR}")
        set_target_properties(morv_python PROPERTIES INSTALL_RPATH
                                                     "$ORIGIN/${morv_python_to_libdir}")
    endif()
    install(TARGETS morv_python LIBRARY DESTINATION "${morv_python_package_dir}" COMPONENT python)
    get_target_property(morv_python_build_dir morv_python LIBRARY_OUTPUT_DIRECTORY)
    install(
        DIRECTORY "${morv_python_build_dir}/"
        DESTINATION "${morv_python_package_dir}"
        COMPONENT python
        PATTERN "_morv*${CMAKE_SHARED_MODULE_SUFFIX}" EXCLUDE
        PATTERN "__pycache__" EXCLUDE)
endif()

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
