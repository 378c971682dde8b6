# SPDX-License-Identifier: Apache-2.0
# Runs morv-inspect with ARGS ("|"-separated) in SOURCE_DIR and passes when it ends with STATUS and
# its standard output is exactly the file GOLDEN. On a difference, the output is written to
# ACTUAL_DIR (a directory in the build tree) under the golden file's name with ".actual" added, so
# that the source tree stays clean. With the environment variable MORV_UPDATE_GOLDEN set, writes
# the output to GOLDEN instead, to be reviewed and committed.
if(NOT DEFINED ACTUAL_DIR OR ACTUAL_DIR STREQUAL "")
    message(FATAL_ERROR "ACTUAL_DIR is not set: where to write the output when it differs")
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(
    COMMAND "${TOOL}" ${args}
    WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
if(DEFINED ENV{MORV_UPDATE_GOLDEN})
    file(WRITE "${GOLDEN}" "${output}")
    return()
endif()
if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; standard error:\n${errors}")
endif()
file(READ "${GOLDEN}" expected)
if(NOT output STREQUAL expected)
    get_filename_component(golden_name "${GOLDEN}" NAME)
    set(actual "${ACTUAL_DIR}/${golden_name}.actual")
    file(WRITE "${actual}" "${output}")
    message(FATAL_ERROR "output differs from ${GOLDEN}; it is in ${actual}:\n${output}")
endif()
