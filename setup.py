# SPDX-License-Identifier: Apache-2.0
"""Builds the Python package morv with the project's CMake.

The extension module morv._morv is the CMake target morv_python; build_ext configures the project
without its tests, benchmarks or tool, with the interpreter that runs this build, builds that one
target and installs CMake's component python (the module and the pure-Python files, py.typed and
the stub beside it) into the package's place in the wheel. The version is the project version in
CMakeLists.txt.

Environment: CMAKE_BUILD_PARALLEL_LEVEL caps the build's jobs, CMAKE_GENERATOR chooses the
generator (Ninja when it is on the PATH, by default) and MORV_CMAKE_ARGS adds arguments to the
configure step, split as a shell would.

A wheel needs the package wheel where setuptools has no bdist_wheel of its own (before 70.1): pip
with --no-build-isolation in an environment without it would stop at "invalid command
'bdist_wheel'", so this says what to install instead.
"""

from __future__ import annotations

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

import setuptools
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.dist import Distribution
from setuptools.errors import ModuleError

ROOT = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    """The VERSION of project(morv ...) in the top CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*morv\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if match is None:
        raise RuntimeError("CMakeLists.txt: no project(morv VERSION ...)")
    return match.group(1)


# The commands with which pip and build make a wheel or its metadata: each runs bdist_wheel.
WHEEL_COMMANDS = {"bdist_wheel", "dist_info", "editable_wheel"}


def require_wheel(arguments: list[str]) -> None:
    """Exits with what to install when the arguments ask for a wheel that cannot be made."""
    if WHEEL_COMMANDS.isdisjoint(arguments):
        return
    try:
        Distribution().get_command_class("bdist_wheel")
    except ModuleError:
        python = sys.executable
        sys.exit(
            f"error: building morv needs the Python package wheel, which {python} lacks\n"
            f"(setuptools {setuptools.__version__} has no command bdist_wheel without it).\n"
            f"Install it into that environment: {python} -m pip install wheel\n"
            "or, offline on Debian: apt-get install python3-wheel, and install from an environment\n"
            "that sees Debian's packages: /usr/bin/python3 -m venv --system-site-packages DIR")


class CMakeBuild(build_ext):
    """Builds every extension, of which there is one, through CMake."""

    def build_extension(self, ext: Extension) -> None:
        build_temp = pathlib.Path(self.build_temp).resolve()
        cmake_dir = build_temp / "cmake"
        staging = build_temp / "staging"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(cmake_dir),
            "-DCMAKE_BUILD_TYPE=" + ("Debug" if self.debug else "Release"),
            "-DMORV_BUILD_TESTS=OFF", "-DMORV_BUILD_BENCHMARKS=OFF", "-DMORV_BUILD_INSPECT=OFF",
            "-DMORV_BUILD_PYTHON=ON", "-DPython3_EXECUTABLE=" + sys.executable,
            # Staged in a folder of a fixed name, whatever the interpreter's scheme.
            "-DMORV_PYTHON_INSTALL_DIR=packages",
        ]
        if "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("MORV_CMAKE_ARGS", ""))
        build = ["cmake", "--build", str(cmake_dir), "--target", "morv_python"]
        if self.parallel:
            build += ["--parallel", str(self.parallel)]
        install = ["cmake", "--install", str(cmake_dir), "--component", "python",
                   "--prefix", str(staging)]

        shutil.rmtree(staging, ignore_errors=True)
        for command in (configure, build, install):
            subprocess.run(command, check=True)

        package = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        built = staging / "packages" / "morv"
        module = [path.name for path in built.glob("_morv.*") if path.suffix != ".pyi"]
        if module != [pathlib.Path(self.get_ext_filename(ext.name)).name]:
            raise RuntimeError(f"CMake built {module}, not {self.get_ext_filename(ext.name)}")
        shutil.copytree(built, package, dirs_exist_ok=True)


require_wheel(sys.argv[1:])
setup(
    version=project_version(),
    packages=["morv"],
    package_dir={"": "python"},
    package_data={"morv": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("morv._morv", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
