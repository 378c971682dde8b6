#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs morv without its tests or benchmarks into a scratch prefix, then builds and runs the
# example project in examples/use-morv against it, as another project would use morv. Checks that
# the library, its headers and its package agree on the version, that the licence, README and
# changelog are installed, that the example's graph goes through the installed graph_json
# component, that the installed morv-inspect runs with its bash completion and man page beside it
# (and the Python package imports, when the build has it), and that asking the package for a
# component it does not have fails. Run from anywhere; needs what scripts/setup.sh installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake -S "$root" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMORV_BUILD_TESTS=OFF -DMORV_BUILD_BENCHMARKS=OFF -DBUILD_SHARED_LIBS=ON
cmake --build "$scratch/build"
cmake --install "$scratch/build" --prefix "$scratch/prefix"

cmake -S "$root/examples/use-morv" -B "$scratch/example" -G Ninja \
    -DCMAKE_PREFIX_PATH="$scratch/prefix"
cmake --build "$scratch/example"
"$scratch/example/use_morv" | tee "$scratch/example.out"

# The library, the headers and the package config version file tell the same version, and the
# licence, README and changelog are installed.
package_version="$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$(find "$scratch/prefix" -name morvConfigVersion.cmake)")"
test -n "$package_version"
grep -qx "morv $package_version" "$scratch/example.out"
grep -q "VERSION = \"$package_version\";" "$scratch/prefix/include/morv/version.hpp"
for doc in LICENSE README.md CHANGELOG.md; do
    test -s "$scratch/prefix/share/doc/morv/$doc"
done
echo "installed morv $package_version with its licence, README and changelog"
grep -q '"tile_address": "0x52000"' "$scratch/example.out"
echo "the installed graph_json writes the example's graph and reads it back"
"$scratch/prefix/bin/morv-inspect" layout "$root/examples/graphs/self-test.json" >/dev/null
echo "the installed morv-inspect lays out the self-test graph"
test -s "$scratch/prefix/share/bash-completion/completions/morv-inspect"
if command -v help2man >/dev/null; then
    grep -q '^\.SS layout$' "$scratch/prefix/share/man/man1/morv-inspect.1"
fi
echo "its bash completion and man page are installed"

# The Python package, when the build has it, imports from the prefix's folder for Python packages
# with the interpreter it was built for, and finds the shared libraries in the prefix.
python_dir="$(sed -n 's/^MORV_PYTHON_INSTALL_DIR:[A-Z]*=//p' "$scratch/build/CMakeCache.txt")"
if [ -n "$python_dir" ]; then
    python="$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$scratch/build/CMakeCache.txt")"
    (cd / && PYTHONPATH="$scratch/prefix/$python_dir" "$python" -c \
        'import morv; print(morv.__version__, morv.__file__)') | tee "$scratch/python.out"
    grep -qx "$package_version $scratch/prefix/$python_dir/morv/__init__.py" "$scratch/python.out"
    echo "the installed Python package morv imports from $python_dir"
fi

mkdir "$scratch/unknown"
cat >"$scratch/unknown/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(unknown_component LANGUAGES CXX)
find_package(morv CONFIG REQUIRED COMPONENTS runtime no_such_module)
CMAKE
if cmake -S "$scratch/unknown" -B "$scratch/unknown/build" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
    >"$scratch/unknown.log" 2>&1; then
    echo "find_package(morv COMPONENTS no_such_module) succeeded; it must fail" >&2
    exit 1
fi
grep -q 'morv has no component "no_such_module"' "$scratch/unknown.log"
echo "find_package(morv COMPONENTS no_such_module) fails as it must"
