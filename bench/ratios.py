#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads the JSON report of morv_bench (--benchmark_format=json or --benchmark_out) and prints, as
Markdown tables, every measured benchmark beside its bound ("bound/<name>") with the ratio of
their CPU times, and the layout builder's cost per slice against its cost at 1,000 slices.

With repetitions, the median of each benchmark is used.

    build/default/bench/morv_bench --benchmark_format=json > report.json
    python3 bench/ratios.py report.json
"""

import json
import re
import sys

TO_NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(report):
    runs = {}
    for run in report["benchmarks"]:
        if run.get("error_occurred"):
            continue
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        runs[run["run_name"]] = run
    return runs


def cpu_ns(run):
    return run["cpu_time"] * TO_NANOSECONDS[run["time_unit"]]


def time_text(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def allocs_text(run):
    return f"{run['allocs']:g}" if "allocs" in run else ""


def print_ratios(runs):
    print("| benchmark | time | bound | ratio | allocs per call |")
    print("|---|---|---|---|---|")
    for name, bound in runs.items():
        if not name.startswith("bound/") or name[len("bound/"):] not in runs:
            continue
        run = runs[name[len("bound/"):]]
        print(f"| {run['run_name']} | {time_text(cpu_ns(run))} | {time_text(cpu_ns(bound))} "
              f"| {cpu_ns(run) / cpu_ns(bound):.2f} | {allocs_text(run)} |")


def print_per_slice(runs):
    shape = re.compile(r"^(build_host_layout/\w+)/bindings:(\d+)/slices:(\d+)$")
    rows = []
    for name, run in runs.items():
        match = shape.match(name.removeprefix("bound/"))
        if match:
            side = ("bound/" if name.startswith("bound/") else "") + match[1]
            rows.append((side, int(match[3]), int(match[2]), cpu_ns(run) / int(match[3])))
    per_thousand = {side: ns for side, slices, bindings, ns in rows
                    if slices == 1000}
    print("| layout | bindings | slices | ns per slice | against 1,000 slices |")
    print("|---|---|---|---|---|")
    for side, slices, bindings, ns in sorted(rows):
        against = f"{ns / per_thousand[side]:.2f}" if side in per_thousand else ""
        print(f"| {side} | {bindings:,} | {slices:,} | {ns:.1f} | {against} |")


def main():
    with open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin as source:
        runs = medians(json.load(source))
    print_ratios(runs)
    print()
    print_per_slice(runs)


if __name__ == "__main__":
    main()
