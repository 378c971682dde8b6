#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds the self-test executable with the default preset and runs it. Arguments
# go to the unit-test runner (GoogleTest), e.g. --gtest_list_tests.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target morv_selftest
exec build/default/crates/morv-runtime/morv_selftest "$@"
