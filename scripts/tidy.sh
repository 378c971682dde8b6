#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# clang-tidy over every source, as the tidy preset's build runs it, without the build: configures
# the tidy preset for its compilation database, then takes every file in it, JOBS at a time
# (default 2), through clang-tidy-19 with the repository's .clang-tidy and --warnings-as-errors=*,
# and through clang++-19 with the file's own flags and -fsyntax-only, which gives every warning
# (-Werror) that compiling it would. Prints each file's findings in the database's order; any
# finding or warning fails the run. `cmake --workflow --preset tidy` checks the same and links.
# A second argument, when given, keeps only the files whose path contains it.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${1:-2}"
only="${2:-}"
cmake --preset tidy >/dev/null

python3 - build/tidy/compile_commands.json "$jobs" "$only" <<'PYTHON'
import concurrent.futures
import json
import shlex
import subprocess
import sys

database, jobs, only = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(database, encoding="utf-8") as file:
    entries = [entry for entry in json.load(file) if only in entry["file"]]


def check(entry: dict[str, str]) -> tuple[str, bool, str]:
    """clang-tidy's findings and the compiler's warnings for one file."""
    source = entry["file"]
    tidy = ["clang-tidy-19", "--warnings-as-errors=*", "--quiet", "-p", database, source]
    # The file's compile command without its object file, checked only.
    command = shlex.split(entry["command"])
    output = command.index("-o")
    compile_only = command[:output] + command[output + 2:] + ["-fsyntax-only"]
    passed, text = True, ""
    for run in (tidy, compile_only):
        done = subprocess.run(run, cwd=entry["directory"], capture_output=True, text=True)
        passed = passed and done.returncode == 0
        text += done.stdout + done.stderr
    return source, passed, text


failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for source, passed, text in pool.map(check, entries):
        print(f"{'ok' if passed else 'FAILED'}: {source}", flush=True)
        if not passed:
            print(text, flush=True)
            failed.append(source)
print(f"{len(entries) - len(failed)} of {len(entries)} files pass clang-tidy and compile clean")
sys.exit(1 if failed else 0)
PYTHON
