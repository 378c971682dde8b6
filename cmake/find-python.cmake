# SPDX-License-Identifier: Apache-2.0
# Finds what the Python bindings need: a Python 3 interpreter with its headers, and pybind11.
# Sets MORV_PYTHON_FOUND.
#
# Unless Python3_EXECUTABLE is given, the interpreter is the first python3 on the PATH, then
# /usr/bin/python3, that can import numpy and pytest, which the bindings' tests use: a version
# manager's interpreter early on the PATH often has neither.
if(NOT DEFINED Python3_EXECUTABLE)
    string(REPLACE ":" ";" morv_path_dirs "$ENV{PATH}")
    foreach(dir IN LISTS morv_path_dirs ITEMS /usr/bin)
        if(EXISTS "${dir}/python3")
            execute_process(
                COMMAND "${dir}/python3" -c "import numpy, pytest"
                RESULT_VARIABLE morv_python_status
                OUTPUT_QUIET ERROR_QUIET)
            if(morv_python_status EQUAL 0)
                set(Python3_EXECUTABLE "${dir}/python3" CACHE FILEPATH "The Python 3 interpreter")
                break()
            endif()
        endif()
    endforeach()
endif()

set(MORV_PYTHON_FOUND OFF)
find_package(Python3 COMPONENTS Interpreter Development.Module)
if(Python3_FOUND)
    find_package(pybind11 CONFIG)
    if(pybind11_FOUND)
        set(MORV_PYTHON_FOUND ON)
    endif()
endif()
