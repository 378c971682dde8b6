#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Python package morv as a user would, and tests what got installed: clones the
# repository's committed state into a scratch folder, makes a virtual environment of Debian's
# /usr/bin/python3 that sees Debian's numpy and pytest, installs the clone into it with pip
# (offline, with Debian's setuptools and wheel: --no-build-isolation), imports morv from / and runs
# the pytest suite from outside the source tree, after checking that morv comes from the environment
# and not from a build tree. Run from anywhere; needs what scripts/setup.sh installs. The build uses
# at most CMAKE_BUILD_PARALLEL_LEVEL jobs, 2 unless set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

git clone --quiet "$root" "$scratch/morv"
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
python="$scratch/venv/bin/python"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" PYTHONDONTWRITEBYTECODE=1
"$python" -m pip install --no-build-isolation --no-index --disable-pip-version-check \
    "$scratch/morv"

# The installed package, imported from /, tells the project's version and lies in the environment.
version="$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' \
    "$root/CMakeLists.txt")"
test -n "$version"
(cd / && "$python" -c 'import morv; print(morv.__version__, morv.__file__)') | tee "$scratch/import.out"
read -r imported_version imported_file <"$scratch/import.out"
test "$imported_version" = "$version"
case "$imported_file" in
"$scratch/venv/"*) ;;
*)
    echo "morv was imported from $imported_file, not from the environment $scratch/venv" >&2
    exit 1
    ;;
esac

# The suite, run from a folder of its own; its tests find the example graphs beside them in the
# clone, and the clone's python/ folder is not on the path, so morv is the installed one.
mkdir "$scratch/run"
cd "$scratch/run"
"$python" -m pytest -q -p no:cacheprovider --rootdir "$scratch/run" "$scratch/morv/python/tests"
echo "morv $version installed with pip from a clean clone passes python/tests"
