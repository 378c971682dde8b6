#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets and runs each for SECONDS (default 60) from its committed corpus,
# JOBS targets at a time (default 2, one a core on a two-core machine); each target's lines are
# printed in the targets' order once it is done. New inputs go to a scratch folder, so the
# committed corpus stays as it is; any finding (a failed property, a sanitizer report, a crash, a
# leak) ends the run with a non-zero status and leaves the input that found it in
# build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
jobs="${2:-2}"
cmake --workflow --preset fuzz

mkdir -p build/fuzz/findings

# Runs one target; its exit status goes to build/fuzz/findings/<target>.status.
run_target() {
    local corpus="$1" target scratch status=0
    target="$(basename "$corpus")"
    scratch="$(mktemp -d)"
    "build/fuzz/fuzz/$target" "$scratch" "$corpus" \
        -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="build/fuzz/findings/$target-" >"build/fuzz/findings/$target.log" 2>&1 ||
        status=$?
    rm -rf "$scratch"
    echo "$status" >"build/fuzz/findings/$target.status"
}

# Prints what one finished target found, and fails when it found a fault.
report_target() {
    local corpus="$1" target log status
    target="$(basename "$corpus")"
    log="build/fuzz/findings/$target.log"
    status="$(cat "build/fuzz/findings/$target.status")"
    echo "== $target: ${seconds}s from $corpus"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|DONE|ERROR|property failed|runtime error|SUMMARY' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "$target found a fault (status $status); see build/fuzz/findings" >&2
        exit 1
    fi
}

corpora=(fuzz/corpus/*/)
for ((first = 0; first < ${#corpora[@]}; first += jobs)); do
    batch=("${corpora[@]:first:jobs}")
    for corpus in "${batch[@]}"; do
        run_target "$corpus" &
    done
    wait
    for corpus in "${batch[@]}"; do
        report_target "$corpus"
    done
done
