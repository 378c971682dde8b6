#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes a graph description of many host bindings over many tiles (docs/graph-format.md).

    python3 examples/graphs/generate.py BINDINGS [TILES] > graph.json

The same arguments always give the same graph. About three in five bindings are host inputs,
the rest host outputs; a few bindings are cut into two slices on two tiles. Every size is a
multiple of 32, every input slice lies in its tile's exchange window above the exchange's own
words (0x50800 to 0x54000), and no two slices share tile memory, so the library lays the graph
out and the model (morv-inspect verify) finds every byte where it belongs.
"""
import random
import sys


INPUT_START, INPUT_END, OUTPUT_START = 0x50800, 0x54000, 0x60000


def place(rng, cursors, size, start, end):
    """A tile and an address with `size` free bytes below `end`; each tile fills upward."""
    tiles = len(cursors)
    first = rng.randrange(tiles)
    for step in range(tiles):
        tile = (first + step) % tiles
        address = cursors[tile].get(start, start)
        if address + size <= end:
            cursors[tile][start] = address + size
            return tile, address
    sys.exit("generate.py: the tiles' exchange windows are full; give more tiles")


def binding(rng, name, cursors, is_input):
    pieces = 2 if rng.random() < 0.15 else 1
    slices = []
    offset = 0
    for _ in range(pieces):
        size = 32 * rng.choice([2, 4, 8, 16, 32, 64, 128])
        tile, address = (place(rng, cursors, size, INPUT_START, INPUT_END) if is_input
                         else place(rng, cursors, size, OUTPUT_START, 1 << 32))
        slices.append((tile, address, offset, size))
        offset += size
    lines = [f'    {{"name": "{name}", "dtype": "u8", "shape": [{offset}], "slices": [']
    lines.append(",\n".join(
        f'      {{"tile": {t}, "tile_address": "0x{a:X}", "file_offset": {o}, "size": {s}}}'
        for t, a, o, s in slices))
    lines.append("    ]}")
    return "\n".join(lines)


def main():
    count = int(sys.argv[1])
    tiles = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    rng = random.Random(12)
    cursors = [{} for _ in range(tiles)]
    inputs, outputs = [], []
    for i in range(count):
        layer = i // 2
        if rng.random() < 0.6:
            inputs.append(binding(rng, f"layer{layer}.{'weight' if i % 2 == 0 else 'bias'}",
                                  cursors, True))
        else:
            outputs.append(binding(rng, f"layer{layer}.out", cursors, False))
    print('{\n  "tile_count": 1472,\n  "has_phases": true,')
    print('  "host_inputs": [\n' + ",\n".join(inputs) + "\n  ],")
    print('  "host_outputs": [\n' + ",\n".join(outputs) + "\n  ]\n}")


if __name__ == "__main__":
    main()
