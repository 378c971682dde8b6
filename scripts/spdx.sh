#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Gives every C++, CMake, shell and Python file of the repository (tracked, or new and not ignored)
# its licence line: "// SPDX-License-Identifier: Apache-2.0" first in C++ files, the same after "#"
# in the others, after the "#!" line where there is one. With --check, changes nothing, names the
# files without the line and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
if [ "${1:-}" = "--check" ]; then
    check=true
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--check]" >&2
    exit 2
fi

id="SPDX-License-Identifier: Apache-2.0"
missing=0
while IFS= read -r -d '' file; do
    case "$file" in
    *.cpp | *.hpp | *.h | *.cc | *.hpp.in) line="// $id" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.py | *.pyi | .ci/run) line="# $id" ;;
    *) continue ;;
    esac
    [ -f "$file" ] || continue
    # The line belongs first, or second after a "#!" line.
    if head -n 2 "$file" | grep -qxF "$line"; then
        continue
    fi
    missing=$((missing + 1))
    if $check; then
        echo "no licence line: $file" >&2
    elif head -n 1 "$file" | grep -q '^#!'; then
        sed -i "1a $line" "$file"
    else
        sed -i "1i $line" "$file"
    fi
done < <(git ls-files -z --cached --others --exclude-standard)

if $check && [ "$missing" -gt 0 ]; then
    echo "$missing file(s) without \"$id\"; run scripts/spdx.sh" >&2
    exit 1
fi
