#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets and runs each for SECONDS (default 60) from its committed corpus.
# New inputs go to a scratch folder, so the committed corpus stays as it is; any finding (a failed
# property, a sanitizer report, a crash, a leak) ends the run with a non-zero status and leaves the
# input that found it in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
cmake --workflow --preset fuzz

mkdir -p build/fuzz/findings
for corpus in fuzz/corpus/*/; do
    target="$(basename "$corpus")"
    scratch="$(mktemp -d)"
    echo "== $target: ${seconds}s from $corpus"
    log="build/fuzz/findings/$target.log"
    status=0
    "build/fuzz/fuzz/$target" "$scratch" "$corpus" \
        -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="build/fuzz/findings/$target-" >"$log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|DONE|ERROR|property failed|runtime error|SUMMARY' "$log" || true
    rm -rf "$scratch"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "$target found a fault (status $status); see build/fuzz/findings" >&2
        exit 1
    fi
done
