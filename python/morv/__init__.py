# SPDX-License-Identifier: Apache-2.0
"""morv from Python: lay out a graph's host exchange, plan and assemble its tile programs, read
them back, diagnose refusals, check a layout for bytes that would be lost on the tiles, move the
host streams in and out of host memory, and verify a layout in the model.

Every record is an immutable class with attributes, equality and a repr; word lists are Words,
read-only buffers that numpy views without a copy; every error is raised as a morv.Error.
"""

import typing as _typing

from . import _errors, _morv, _records
from ._errors import *
from ._morv import *
from ._records import *

# Each module lists its own exports (the extension module's stub, too). Type checkers read only a
# literal __all__; without one they take what the star imports give, which is the same.
if not _typing.TYPE_CHECKING:
    __all__ = [*_errors.__all__, *_records.__all__, *_morv.__all__]
