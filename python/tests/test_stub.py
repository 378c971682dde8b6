# SPDX-License-Identifier: Apache-2.0
"""The type stub names exactly what the extension module offers."""

from __future__ import annotations

import ast
import pathlib
import re

import morv
from morv import _morv


def test_stub_and_module_name_the_same_things():
    stub = ast.parse((pathlib.Path(morv.__file__).parent / "_morv.pyi").read_text())
    stubbed = {node.name for node in stub.body
               if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    stubbed |= {node.target.id for node in stub.body
                if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)}
    offered = {name for name in dir(_morv) if not name.startswith("_")}
    assert stubbed - {"Buffer", "_WritableBuffer", "__version__"} == offered
    assert set(morv.__all__) >= offered


def test_version_is_the_librarys():
    assert re.fullmatch(r"\d+\.\d+\.\d+", morv.__version__)
    assert morv.__version__ == _morv.__version__
