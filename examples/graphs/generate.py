#!/usr/bin/env python3
"""Writes a graph description of many host bindings over many tiles (docs/graph-format.md).

    python3 examples/graphs/generate.py BINDINGS [TILES] > graph.json

The same arguments always give the same graph. About three in five bindings are host inputs,
the rest host outputs; a few bindings are cut into two slices on two tiles. Every size is a
multiple of 32 and every input slice lies in the tiles' exchange window, so the library lays
the graph out.
"""
import random
import sys


def binding(rng, name, tiles, is_input):
    pieces = 2 if rng.random() < 0.15 else 1
    slices = []
    offset = 0
    for _ in range(pieces):
        # Input slices land in the exchange window, 0x50000 to 0x54000: 0x52000 leaves 8 KiB.
        size = 32 * rng.choice([2, 4, 8, 16, 32, 64, 128, 256])
        tile = rng.randrange(tiles)
        address = 0x52000 if is_input else 0x60000 + 32 * rng.randrange(256)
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
    inputs, outputs = [], []
    for i in range(count):
        layer = i // 2
        if rng.random() < 0.6:
            inputs.append(binding(rng, f"layer{layer}.{'weight' if i % 2 == 0 else 'bias'}",
                                  tiles, True))
        else:
            outputs.append(binding(rng, f"layer{layer}.out", tiles, False))
    print('{\n  "tile_count": 1472,\n  "has_phases": true,')
    print('  "host_inputs": [\n' + ",\n".join(inputs) + "\n  ],")
    print('  "host_outputs": [\n' + ",\n".join(outputs) + "\n  ]\n}")


if __name__ == "__main__":
    main()
