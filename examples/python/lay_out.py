# SPDX-License-Identifier: Apache-2.0
"""Lays out a graph description, writes an input stream into host memory and reads the output
stream back, as a Python caller of morv would. Typed throughout: CI checks it with mypy --strict
against the package's stub.

    python3 examples/python/lay_out.py examples/graphs/self-test.json
"""

from __future__ import annotations

import sys

import morv


def lay_out(description: str) -> morv.HostLayout:
    graph = morv.ExecutableGraph.from_json(description)
    return morv.build_host_layout(graph)


def round_trip(layout: morv.HostLayout) -> bytearray:
    protocol = layout.protocol
    memory = bytearray(morv.host_memory_size(protocol))
    inputs = bytes(morv.input_stream_size(protocol))
    morv.write_host_inputs(protocol, inputs, 0, memory)
    return morv.read_host_outputs(protocol, memory)


def main(arguments: list[str]) -> int:
    if len(arguments) != 1:
        print("usage: lay_out.py GRAPH.json", file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        description = file.read()
    try:
        layout = lay_out(description)
    except morv.Error as error:
        # The first line is the library's message; the diagnosis follows it.
        print(error, file=sys.stderr)
        return 1
    print(f"{len(layout.inputs)} input and {len(layout.outputs)} output transfers, "
          f"{morv.host_memory_size(layout.protocol)} bytes of host memory")
    print(f"output stream: {len(round_trip(layout))} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
