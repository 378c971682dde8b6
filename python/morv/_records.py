# SPDX-License-Identifier: Apache-2.0
"""What the records offer beyond the extension module: replace(), and a graph as a dict."""

from __future__ import annotations

import json
from typing import Any, TypeVar

from ._morv import ExecutableGraph

__all__ = ["replace"]

_Record = TypeVar("_Record")


def replace(record: _Record, **changes: Any) -> _Record:
    """A copy of the record with the named attributes changed, as dataclasses.replace makes."""
    fields = {name: getattr(record, name) for name in getattr(record, "_fields")}
    unknown = changes.keys() - fields.keys()
    if unknown:
        raise TypeError(f"{type(record).__name__} has no field {', '.join(sorted(unknown))}")
    return type(record)(**(fields | changes))


def _graph_from_dict(description: dict[str, Any]) -> ExecutableGraph:
    """Reads a graph description given as a dict, as from_json reads it as JSON text."""
    return ExecutableGraph.from_json(json.dumps(description))


def _graph_to_dict(graph: ExecutableGraph) -> dict[str, Any]:
    """The graph as the dict of the JSON description that to_json writes."""
    description: dict[str, Any] = json.loads(graph.to_json())
    return description


# A dict goes through the one JSON reader, so a dict and a file are refused alike.
setattr(ExecutableGraph, "from_dict", staticmethod(_graph_from_dict))
setattr(ExecutableGraph, "to_dict", _graph_to_dict)
