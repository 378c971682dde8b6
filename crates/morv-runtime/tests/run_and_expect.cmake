# SPDX-License-Identifier: Apache-2.0
# cmake -DPROGRAM=<file> [-DARGUMENT=<argument>] -DEXPECT_STATUS=<zero|nonzero>
#       [-DEXPECT_EXACT=<lines joined by |>] [-DEXPECT_CONTAINS=<text>] -P run_and_expect.cmake
#
# Runs PROGRAM (with ARGUMENT when it is not empty) and fails unless its exit status and its output
# are as expected. Prints the output either way, so that a failing test shows what it saw.
if(ARGUMENT STREQUAL "")
    set(command "${PROGRAM}")
else()
    set(command "${PROGRAM}" "${ARGUMENT}")
endif()
execute_process(
    COMMAND ${command}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE status)
message("${output}")

if(EXPECT_STATUS STREQUAL "zero")
    if(NOT status STREQUAL "0")
        message(FATAL_ERROR "expected exit status 0, got ${status}")
    endif()
elseif(EXPECT_STATUS STREQUAL "nonzero")
    # A status that is not a number (a crash, a missing program) is not the runner's failure.
    if(NOT status MATCHES "^[0-9]+$" OR status STREQUAL "0")
        message(FATAL_ERROR "expected a non-zero exit status, got ${status}")
    endif()
else()
    message(FATAL_ERROR "EXPECT_STATUS must be zero or nonzero, not '${EXPECT_STATUS}'")
endif()

if(NOT EXPECT_EXACT STREQUAL "")
    string(STRIP "${output}" lines)
    string(REPLACE "\n" "|" lines "${lines}")
    if(NOT lines STREQUAL EXPECT_EXACT)
        message(FATAL_ERROR "expected the output '${EXPECT_EXACT}', got '${lines}'")
    endif()
endif()

if(NOT EXPECT_CONTAINS STREQUAL "")
    string(FIND "${output}" "${EXPECT_CONTAINS}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "expected the output to hold '${EXPECT_CONTAINS}'")
    endif()
endif()
