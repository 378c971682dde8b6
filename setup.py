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
"""

from __future__ import annotations

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    """The VERSION of project(morv ...) in the top CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*morv\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if match is None:
        raise RuntimeError("CMakeLists.txt: no project(morv VERSION ...)")
    return match.group(1)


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


setup(
    version=project_version(),
    packages=["morv"],
    package_dir={"": "python"},
    package_data={"morv": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("morv._morv", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
