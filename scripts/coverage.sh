#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Line and branch coverage of the library sources (crates/*/src) from the whole test suite.
# Needs scripts/setup.sh (gcovr). Prints a per-file table of uncovered lines, then the branch table and the totals.
set -euo pipefail
cd "$(dirname "$0")/.."

find build/coverage -name '*.gcda' -delete 2>/dev/null || true
cmake --workflow --preset coverage

filters=(--root . --filter 'crates/[^/]+/src/' --exclude-throw-branches --exclude-unreachable-branches)
gcovr "${filters[@]}" build/coverage
gcovr "${filters[@]}" --branches build/coverage
# The summary comes with a report that nobody reads; it goes to a scratch file (gcovr replaces its
# output file, so it must never be a device).
report="$(mktemp)"
gcovr "${filters[@]}" --print-summary --output "$report" build/coverage
rm -f "$report"
