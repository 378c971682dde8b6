# SPDX-License-Identifier: Apache-2.0
"""The self-test's graph laid out from Python, against the C++ result."""

from __future__ import annotations

import pathlib

import morv
from morv import HostDirection, HostTransfer

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def to_tile(tile_address: int, host_offset: int, size: int) -> HostTransfer:
    return HostTransfer(HostDirection.ToTile, 0, tile_address, host_offset, size)


def test_self_test_graph_lays_out_record_for_record(self_test_graph):
    layout = morv.build_host_layout(self_test_graph)

    # The same records as the C++ test of the self-test graph, worked out by hand.
    command_read = morv.command_read_transfer(8192)
    assert layout.inputs == (command_read, to_tile(0x5_3000, 64, 1024),
                             to_tile(0x5_3400, 1088, 1024), to_tile(0x5_3800, 2112, 1024),
                             to_tile(0x5_3C00, 3136, 960), to_tile(0x5_3FC0, 4096, 64))
    assert layout.outputs == (command_read,
                              HostTransfer(HostDirection.ToHost, 0, 0x5_3000, 64, 4096))
    slices = [morv.HostSlice(0, 64, 0, 4032), morv.HostSlice(1, 0, 4032, 64)]
    assert layout.protocol == morv.HostExchange(
        startup_mark=23, command_page=2, command_offset=0,
        pages=[morv.HostPage(i, 4096) for i in range(3)], attach_order=[2, 0, 1],
        calls=[morv.HostCall("graph", 0, 9, slices, slices)])


def test_repr_is_the_cpp_printers_text(self_test_graph):
    layout = morv.build_host_layout(self_test_graph)
    assert repr(layout.inputs[0]) == ("HostTransfer{CommandRead, tile 0, tile_address 0x50000, "
                                      "host_offset 0x2000, bytes 4}")
    assert repr(layout.protocol.calls[0].inputs[1]) == (
        "HostSlice{page 1, page_offset 0x0, file_offset 0xFC0, size 64}")
    assert repr(layout).startswith("HostLayout{inputs [HostTransfer{CommandRead, tile 0, ")
    assert repr(morv.StreamRange(0xDC, 4200)) == "StreamRange{offset 0xDC, size 4200}"
    # A record whose printer does not name its type shows its attributes; str() is the printer's.
    assert repr(morv.decode_instruction(0x1980_0600)) == (
        "SetziMInstruction(m_register=8, immediate=1536)")
    assert str(morv.decode_instruction(0x1980_0600)) == "setzi_m m8, 0x600"


def test_to_text_is_the_cpp_text_for_people(self_test_graph):
    layout = morv.build_host_layout(self_test_graph)
    lines = layout.to_text().splitlines()
    # The C++ to_text's form: one transfer a line inside the lists, one field a line, and the
    # host call's slices three levels in.
    assert lines[:3] == ["HostLayout{", "  inputs [", "    " + repr(layout.inputs[0])]
    assert "  protocol HostExchange{" in lines
    assert "          " + repr(layout.protocol.calls[0].inputs[1]) in lines
    assert lines[-1] == "}"
    assert str(layout) == repr(layout)  # the one-line form is unchanged


def test_records_are_values():
    first = morv.RegionSlice(tile=1, tile_address=0x5_0000, file_offset=0, size=64)
    assert first == morv.RegionSlice(1, 0x5_0000, 0, 64)
    assert first != morv.RegionSlice(1, 0x5_0000, 0, 96)
    assert first != "RegionSlice"
    assert morv.replace(first, size=96) == morv.RegionSlice(1, 0x5_0000, 0, 96)
    assert first.size == 64
    try:
        first.size = 96
    except AttributeError:
        pass
    else:
        raise AssertionError("a record's attribute could be set")
    match first:
        case morv.RegionSlice(tile, address, offset, size):
            assert (tile, address, offset, size) == (1, 0x5_0000, 0, 64)


def test_graph_from_json_file_and_from_dict_agree(self_test_graph):
    text = (REPOSITORY / "examples/graphs/self-test.json").read_text()
    graph = morv.ExecutableGraph.from_json(text)
    assert graph == self_test_graph
    assert morv.ExecutableGraph.from_dict(graph.to_dict()) == graph
    assert graph.to_dict()["host_inputs"][0]["slices"][0]["tile_address"] == "0x53000"


def test_stream_ranges_and_sizes(self_test_graph):
    layout = morv.build_host_layout(self_test_graph)
    assert morv.input_stream_ranges(self_test_graph) == [morv.StreamRange(0, 4096)]
    assert morv.output_stream_ranges(self_test_graph) == [morv.StreamRange(0, 4096)]
    assert morv.host_memory_size(layout.protocol) == 3 * 4096
    assert morv.input_stream_size(layout.protocol) == 4096
    assert morv.output_stream_size(layout.protocol) == 4096
