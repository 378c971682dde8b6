"""morv from Python: lay out a graph's host exchange, plan and assemble its tile programs, read
them back, diagnose refusals, and move the host streams in and out of host memory."""

from ._errors import Error, ExchangeError, LayoutError
from ._morv import *  # noqa: F401,F403
