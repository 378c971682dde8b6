# SPDX-License-Identifier: Apache-2.0
"""Graphs that several test files share."""

from __future__ import annotations

import random

import pytest

import morv


def payload() -> morv.Binding:
    """The self-test's one binding: 4096 bytes on tile 0 at 0x53000, as both input and output."""
    return morv.Binding("payload", "u8", [4096], [morv.RegionSlice(0, 0x5_3000, 0, 4096)])


@pytest.fixture
def self_test_graph() -> morv.ExecutableGraph:
    return morv.ExecutableGraph(host_inputs=[payload()], host_outputs=[payload()],
                                schedule=morv.Schedule(tile_count=1472))


def random_graph(seed: int) -> morv.ExecutableGraph:
    """Bindings of one or two slices whose sizes are multiples of 32; input slices lie in the
    exchange window, so every such graph lays out."""
    rng = random.Random(seed)

    def binding(name: str, is_input: bool) -> morv.Binding:
        slices = []
        offset = 0
        for _ in range(rng.choice([1, 1, 2])):
            size = 32 * rng.randrange(1, 48)
            address = 0x5_2000 if is_input else 0x6_0000 + 32 * rng.randrange(256)
            slices.append(morv.RegionSlice(rng.randrange(64), address, offset, size))
            offset += size
        return morv.Binding(name, "u8", [offset], slices)

    inputs = [binding(f"in{i}", True) for i in range(rng.randrange(1, 6))]
    outputs = [binding(f"out{i}", False) for i in range(rng.randrange(1, 6))]
    return morv.ExecutableGraph(host_inputs=inputs, host_outputs=outputs,
                                schedule=morv.Schedule(tile_count=64))
