# SPDX-License-Identifier: Apache-2.0
"""pip, in an environment that lacks the package wheel, says what to install."""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_pip_without_wheel_says_what_to_install(tmp_path):
    # What setup.py reads, and no more: the build stops before CMake would run.
    source = tmp_path / "source"
    source.mkdir()
    for name in ("setup.py", "pyproject.toml", "CMakeLists.txt"):
        shutil.copy(ROOT / name, source / name)
    shutil.copytree(ROOT / "python" / "morv", source / "python" / "morv")

    # A user's environment: its own pip and setuptools, not Debian's packages (nor the build tree
    # that ctest puts on the path), no wheel.
    env = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    environment = tmp_path / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", str(environment)], capture_output=True,
                          text=True, check=False)
    if made.returncode != 0:
        pytest.skip(f"no virtual environment with pip here: {made.stderr.strip()}")
    python = environment / "bin" / "python"
    lacks_wheel = subprocess.run([python, "-c", "import wheel"], capture_output=True, check=False,
                                 env=env)
    if lacks_wheel.returncode == 0:
        pytest.skip("a new virtual environment has wheel here")

    pip = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                          "--disable-pip-version-check", str(source)],
                         capture_output=True, text=True, check=False, cwd=tmp_path, env=env)
    output = pip.stdout + pip.stderr
    assert pip.returncode != 0
    assert f"building morv needs the Python package wheel, which {python} lacks" in output
    assert f"{python} -m pip install wheel" in output and "python3-wheel" in output
    assert "invalid command 'bdist_wheel'" not in output
