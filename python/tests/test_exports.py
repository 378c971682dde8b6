# SPDX-License-Identifier: Apache-2.0
"""The package exports what its modules offer, each name once, and nothing else. (The type stub
is checked against the module by the tests morv_python_stub and morv_python_stubtest.)"""

from __future__ import annotations

import re

import morv
from morv import _errors, _morv


def test_all_names_what_the_modules_offer_once():
    offered = {name for name in dir(_morv) if not name.startswith("_")}
    assert sorted(_morv.__all__) == sorted(offered | {"__version__"})
    assert sorted(morv.__all__) == sorted([*_morv.__all__, *_errors.__all__, "replace"])
    for name in morv.__all__:
        assert getattr(morv, name) is getattr(_morv, name, getattr(_errors, name, morv.replace))


def test_dir_shows_only_the_exports():
    shown = {name for name in dir(morv) if not name.startswith("_")}
    assert shown == {name for name in morv.__all__ if not name.startswith("_")}


def test_version_is_the_librarys():
    assert re.fullmatch(r"\d+\.\d+\.\d+", morv.__version__)
    assert morv.__version__ == _morv.__version__
