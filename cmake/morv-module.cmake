# SPDX-License-Identifier: Apache-2.0
# morv_add_module(<name> SOURCES <file>... [DEPENDS <target>...])
#
# Declares the library morv_<name> with the alias morv::<name>, the same spelling in-tree and once
# installed. The crate's include/ folder is public; its src/ folder is visible to the crate's own
# sources, tests and tools only. Every module's printers use the internal morv::printing helpers,
# linked in the build tree only, so the installed package neither needs nor names them.
# Exception: the build-tree-only morv::exchange_planning shows morv-runtime the exchange planners.
function(morv_add_module name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
    set(target morv_${name})
    add_library(${target} ${arg_SOURCES})
    add_library(morv::${name} ALIAS ${target})
    # Every module is installed, exported as a package component and documented.
    set_property(GLOBAL APPEND PROPERTY MORV_MODULES ${target})
    # A shared build carries the package's version, and its major version as the SOVERSION: a
    # new major version is the only one that may break the libraries' interface. Installed, a
    # module finds the modules it depends on beside itself, wherever the prefix is.
    set_target_properties(
        ${target}
        PROPERTIES EXPORT_NAME ${name}
                   VERSION ${PROJECT_VERSION}
                   SOVERSION ${PROJECT_VERSION_MAJOR}
                   INSTALL_RPATH "$ORIGIN")
    target_compile_features(${target} PUBLIC cxx_std_23)
    target_include_directories(
        ${target}
        PUBLIC "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>"
               "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>"
        PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PRIVATE "$<BUILD_INTERFACE:morv::printing>")
    if(arg_DEPENDS)
        target_link_libraries(${target} PUBLIC ${arg_DEPENDS})
    endif()
endfunction()

# morv_add_tests(<name> SOURCES <file>... [DEPENDS <target>...])
#
# A GoogleTest executable for the crate in the current folder's parent; every case is registered
# with ctest. The crate's src/ folder is visible, so internal records can be tested.
function(morv_add_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_DEPENDS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/../src")
    morv_test_build_settings(${name})
    # One unity file for the whole executable (MORV_UNITY_BUILD).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${MORV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
