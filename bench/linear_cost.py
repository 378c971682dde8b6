#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Times morv-inspect's commands on graphs of N slices in two shapes and fails when a command's
cost per slice is not the same at every size.

    python3 bench/linear_cost.py [--tool PATH] [--sizes 1000,10000,100000,1000000]
                                 [--commands layout,check,map,verify] [--budget SECONDS]
                                 [--tolerance 0.25]
    python3 bench/linear_cost.py --graph SHAPE N > graph.json

The shapes: `one`, one host input binding of N - N/2 slices and one host output binding of N/2
slices; `many`, N bindings of one slice each, N - N/2 inputs and N/2 outputs. Every slice is 32
bytes; a side of S slices uses T = ceil(S / 256) tiles, and its slice i lies on tile i mod T at the
next free 32 bytes of that tile (inputs from 0x50800 in the exchange window, outputs from 0x60000),
so every graph lays out, checks with no findings and verifies.

The cost per slice of a command at size N is its marginal cost, (t(N) - t(empty)) / N, where t is
the fastest of repeated runs (as many as fit in --budget seconds, at least one) and the empty graph
has no bindings. The check passes when, for every command and shape, the largest cost per slice is
at most 1 + tolerance times the smallest. Exit status: 0 linear, 1 not linear or a command failed,
2 bad invocation.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

# Slices a side puts on each tile it uses: every size has the same slices per tile, so a small
# graph pays no more per slice for the tiles it touches than a large one. 1,000,000 slices use
# tiles 0 to 1953, below 2048, where no two tiles' packet words are equal.
TILE_SLICES = 256
SLICE_BYTES = 32
INPUT_START, OUTPUT_START = 0x50800, 0x60000
SHAPES = ("one", "many")
# The tool that is timed: --tool.
TOOL = None
COMMANDS = {
    "layout": ["layout"],
    "check": ["check"],
    "map": ["map", "--svg", os.devnull],
    "verify": ["verify"],
}


def region_slice(index, tiles, base, file_offset):
    tile, step = index % tiles, index // tiles
    return (f'{{"tile": {tile}, "tile_address": "0x{base + step * SLICE_BYTES:X}", '
            f'"file_offset": {file_offset}, "size": {SLICE_BYTES}}}')


def bindings(shape, name, count, base):
    if count == 0:
        return []
    tiles = -(-count // TILE_SLICES)
    if shape == "one":
        slices = ",\n".join(region_slice(i, tiles, base, i * SLICE_BYTES) for i in range(count))
        return [f'{{"name": "{name}", "dtype": "u8", "shape": [{count * SLICE_BYTES}], '
                f'"slices": [\n{slices}\n]}}']
    return [f'{{"name": "{name}{i}", "dtype": "u8", "shape": [{SLICE_BYTES}], '
            f'"slices": [{region_slice(i, tiles, base, 0)}]}}' for i in range(count)]


def write_graph(out, shape, slices):
    inputs = bindings(shape, "in", slices - slices // 2, INPUT_START)
    outputs = bindings(shape, "out", slices // 2, OUTPUT_START)
    tile_count = max(1, -(-(slices - slices // 2) // TILE_SLICES))
    out.write(f'{{"tile_count": {tile_count}, "has_phases": false,\n"host_inputs": [\n')
    out.write(",\n".join(inputs))
    out.write('\n],\n"host_outputs": [\n')
    out.write(",\n".join(outputs))
    out.write("\n]}\n")


def fastest(command, budget):
    """The fastest wall time of repeated runs of `command`, as many as fit in `budget` seconds."""
    best, spent = None, 0.0
    while best is None or spent < budget:
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              check=False)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"linear_cost.py: {' '.join(command)} exited {done.returncode}: "
                     f"{done.stderr.decode(errors='replace').strip()}")
        best = elapsed if best is None else min(best, elapsed)
        spent += elapsed
    return best


def measure(scratch, shape, names, sizes, budget, times):
    """Times each command of `names` on the graphs of `shape` at every size and the empty graph,
    keeping in `times` the fastest of this and any earlier measurement."""
    for slices in [0] + sizes:
        path = os.path.join(scratch, f"{shape}-{slices}.json")
        with open(path, "w", encoding="ascii") as out:
            write_graph(out, shape, slices)
        for name in names:
            took = fastest([TOOL, *COMMANDS[name], path], budget)
            key = (name, shape, slices)
            times[key] = min(took, times.get(key, took))
            if slices:
                print(f"{name} {shape} {slices}: {took:.3f} s", file=sys.stderr, flush=True)
        os.remove(path)


def costs_of(times, name, shape, sizes):
    """The marginal cost per slice at each size, (t(N) - t(empty)) / N."""
    empty = times[name, shape, 0]
    return [(times[name, shape, size] - empty) / size for size in sizes]


def spread_of(row):
    """The largest cost over the smallest, less one."""
    low, high = min(row), max(row)
    return high / low - 1 if low > 0 else float("inf")


def sizes_list(text):
    try:
        sizes = sorted({int(size) for size in text.split(",")})
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a comma-separated list of sizes")
    if not sizes or sizes[0] < 1:
        raise argparse.ArgumentTypeError("sizes are at least 1")
    return sizes


def commands_list(text):
    names = text.split(",")
    for name in names:
        if name not in COMMANDS:
            raise argparse.ArgumentTypeError(
                f"unknown command {name!r}; the commands are {', '.join(COMMANDS)}")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", default="build/default/crates/morv-inspect/morv-inspect")
    parser.add_argument("--sizes", type=sizes_list, default=sizes_list("1000,10000,100000,1000000"))
    parser.add_argument("--commands", type=commands_list, default=list(COMMANDS))
    parser.add_argument("--budget", type=float, default=2.0,
                        help="seconds of repeated runs for each time (default 2)")
    parser.add_argument("--tolerance", type=float, default=0.25,
                        help="largest cost per slice over smallest, less one (default 0.25)")
    parser.add_argument("--graph", nargs=2, metavar=("SHAPE", "N"),
                        help="write the graph of N slices in SHAPE to standard output and exit")
    args = parser.parse_args()
    global TOOL
    TOOL = args.tool
    if args.graph:
        shape, count = args.graph
        if shape not in SHAPES or not count.isdigit():
            parser.error(f"--graph takes a shape ({' or '.join(SHAPES)}) and a slice count")
        write_graph(sys.stdout, shape, int(count))
        return 0

    times = {}
    with tempfile.TemporaryDirectory() as scratch:
        for shape in SHAPES:
            measure(scratch, shape, args.commands, args.sizes, args.budget, times)
        # A row that looks non-linear is measured again, up to twice, keeping each cell's fastest
        # time: one run slowed by the machine must not fail the check, a slope that grows does.
        for _ in range(2):
            again = [(name, shape) for name in args.commands for shape in SHAPES
                     if spread_of(costs_of(times, name, shape, args.sizes)) > args.tolerance]
            for shape in SHAPES:
                names = [name for name, row_shape in again if row_shape == shape]
                if names:
                    print(f"measuring {', '.join(names)} on {shape} again", file=sys.stderr)
                    measure(scratch, shape, names, args.sizes, args.budget, times)
    costs = {(name, shape, size): cost for name in args.commands for shape in SHAPES
             for size, cost in zip(args.sizes, costs_of(times, name, shape, args.sizes))}

    header = " | ".join(f"{size:,}" for size in args.sizes)
    print(f"| command | shape | {header} | spread |")
    print("|---|---|" + "---:|" * (len(args.sizes) + 1))
    linear = True
    for name in args.commands:
        for shape in SHAPES:
            row = [costs[name, shape, size] for size in args.sizes]
            spread = spread_of(row)
            within = spread <= args.tolerance
            linear = linear and within
            cells = " | ".join(f"{cost * 1e6:.2f}" for cost in row)
            print(f"| {name} | {shape} | {cells} | {spread:.0%}{'' if within else ' (!)'} |")
    print(f"\nCost per slice in microseconds, (t(N) - t(empty)) / N; spread: the largest over the "
          f"smallest, less one; allowed {args.tolerance:.0%}.")
    if not linear:
        print("linear_cost.py: a command's cost per slice varies more than allowed (!)",
              file=sys.stderr)
    return 0 if linear else 1


if __name__ == "__main__":
    sys.exit(main())
