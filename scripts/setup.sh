#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what building and testing morv needs on Debian 12. Safe to run again.
set -euo pipefail

# The default build and tests need the first three lines (the second: the tool's tests, its man
# page and bash completion; the third: the Python bindings and their tests, and the check of the
# tool's JSON against its schemas); installing the Python package with pip or building its wheel,
# offline, the fourth; the quality presets (asan, tidy, fuzz, coverage) the fifth; the API
# reference (docs) the sixth.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
    libxml2-utils librsvg2-bin help2man bash-completion
    pybind11-dev python3-pybind11 python3-dev python3-pytest python3-numpy python3-mypy python3-jsonschema
    python3-setuptools python3-wheel python3-build python3-venv python3-pip
    clang-19 clang-tidy-19 libclang-rt-19-dev gcovr
    doxygen)

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi

# Nothing to fetch when every package is installed already: apt-get update alone costs a fresh
# clone on a set-up machine more than any other step of the set-up.
installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | grep -cx installed || true)
if [ "$installed" -eq "${#packages[@]}" ]; then
    echo "setup.sh: the ${#packages[@]} packages are installed already"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
