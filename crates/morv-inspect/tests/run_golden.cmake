# SPDX-License-Identifier: Apache-2.0
# Runs morv-inspect with ARGS ("|"-separated) in SOURCE_DIR and passes when it ends with STATUS and
# its standard output is exactly the file GOLDEN. With the environment variable
# MORV_UPDATE_GOLDEN set, writes the output to GOLDEN instead, to be reviewed and committed.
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
    file(WRITE "${GOLDEN}.actual" "${output}")
    message(FATAL_ERROR "output differs from ${GOLDEN}; it is in ${GOLDEN}.actual:\n${output}")
endif()
