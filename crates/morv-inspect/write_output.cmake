# SPDX-License-Identifier: Apache-2.0
# Runs TOOL with ARGS ("|"-separated) and writes what it prints to OUTPUT: how the build has the
# tool make its own bash completion and man page sections.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND "${TOOL}" ${args} OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
