# SPDX-License-Identifier: Apache-2.0
"""The layout checker and the program placement: findings worked out by hand from the graphs,
their printed text, and the model's verify agreeing with the checker."""

from __future__ import annotations

import pytest

import morv
from morv import CheckRule, LayoutSide, PartyKind, ProgramPlacement, Severity

HOST_PACKET = "host exchange address or length is not encodable"


def overlapping_inputs() -> morv.ExecutableGraph:
    """Two input bindings on tile 3: "a" fills 0x52000..0x52100, "b" 0x52080..0x52180, so b's
    first half lands on a's second half."""
    a = morv.Binding("a", "u8", [256], [morv.RegionSlice(3, 0x5_2000, 0, 256)])
    b = morv.Binding("b", "u8", [256], [morv.RegionSlice(3, 0x5_2080, 0, 256)])
    return morv.ExecutableGraph(host_inputs=[a, b], schedule=morv.Schedule(tile_count=64))


def check(graph: morv.ExecutableGraph, placement: ProgramPlacement = ProgramPlacement()):
    return morv.check_host_layout(graph, morv.build_host_layout(graph), placement)


def test_placement_is_a_settable_record():
    placement = ProgramPlacement()
    assert (placement.packet_address, placement.zero_read_address) == (0x5_0160, 0x5_0020)
    assert placement == ProgramPlacement(packet_address=morv.MEASURE_PACKET_ADDRESS,
                                         zero_read_address=morv.MEASURE_ZERO_READ_ADDRESS)
    assert (ProgramPlacement.command_tile, ProgramPlacement.command_address) == (0, 0x5_0000)
    assert repr(placement) == ("ProgramPlacement{packet_address 0x50160, zero_read_address "
                               "0x50020, command word on tile 0 at 0x50000}")

    placement.packet_address = 0x5_3000
    assert placement == ProgramPlacement(0x5_3000)
    assert placement != ProgramPlacement()
    assert morv.replace(placement, zero_read_address=0x5_0040) == ProgramPlacement(0x5_3000,
                                                                                   0x5_0040)
    with pytest.raises(AttributeError):
        placement.command_address = 0x5_0100  # type: ignore[misc]


def test_inputs_sharing_tile_bytes_are_one_input_overlap(self_test_graph):
    result = check(overlapping_inputs())
    assert result.has_errors()
    [finding] = result.findings
    assert (finding.rule, finding.severity, finding.side) == (
        CheckRule.InputOverlap, Severity.Error, LayoutSide.Input)
    assert (finding.binding, finding.binding_name, finding.slice, finding.tile) == (1, "b", 0, 3)
    assert (finding.begin, finding.end) == (0x5_2080, 0x5_2100)
    other = finding.other
    assert (other.kind, other.side, other.binding, other.binding_name, other.slice,
            other.transfer, other.begin, other.end) == (
        PartyKind.Slice, LayoutSide.Input, 0, "a", 0, None, 0x5_2000, 0x5_2100)
    assert finding.program is None

    clean = check(self_test_graph)
    assert clean.findings == ()
    assert not clean.has_errors()
    assert str(clean) == "no findings\n"


def test_printed_text_is_the_libraries():
    [finding] = check(overlapping_inputs()).findings
    assert str(finding) == ('error input-overlap: host_inputs[1] "b", slice 0 on tile 3, bytes '
                            '[0x52080, 0x52100): other stream bytes land there from '
                            'host_inputs[0] "a", slice 0 [0x52000, 0x52100)')
    assert str(finding.other) == 'host_inputs[0] "a", slice 0 [0x52000, 0x52100)'
    assert [str(rule) for rule in CheckRule.__members__.values()] == [
        "input-overlap", "command-word", "packet-words", "program", "window-end",
        "output-overlap", "placement", "tile-alias"]
    assert [str(severity) for severity in Severity.__members__.values()] == ["error", "warning"]
    assert str(PartyKind.PacketWords) == "packet words"
    assert repr(CheckRule.InputOverlap) == "<CheckRule.InputOverlap: 0>"


# The self-test's slice fills tile 0 from 0x53000 to 0x54000. Packet words placed inside it are
# overwritten on both sides: an input program's 24 bytes by the input bytes, and the output
# transfer's 8 * 17 + 16 = 152 bytes (4096 bytes from host offset 64 go in 17 packets) are sent
# in place of the output bytes.
@pytest.mark.parametrize("packet_address", [0x5_3000, 0x5_3F00])
def test_packet_words_on_a_slice_are_found_where_they_are_placed(self_test_graph, packet_address):
    result = check(self_test_graph, ProgramPlacement(packet_address=packet_address))
    assert result.has_errors()
    found = {finding.side: finding for finding in result.findings}
    assert len(result.findings) == 2 and found.keys() == {LayoutSide.Input, LayoutSide.Output}
    for side, area in [(LayoutSide.Input, 24), (LayoutSide.Output, 152)]:
        finding = found[side]
        assert (finding.rule, finding.severity, finding.binding, finding.binding_name,
                finding.slice, finding.tile) == (
            CheckRule.PacketWords, Severity.Error, 0, "payload", 0, 0)
        assert (finding.begin, finding.end) == (packet_address, packet_address + area)
        other = finding.other
        assert (other.kind, other.side, other.begin, other.end) == (
            PartyKind.PacketWords, side, packet_address, packet_address + area)
    # Every input program lays 24 bytes; on the output side the ToHost transfer's are the most.
    assert found[LayoutSide.Input].other.transfer in range(6)
    assert found[LayoutSide.Output].other.transfer == 1


def test_a_placement_no_program_assembles_at_is_one_finding_and_a_refusal(self_test_graph):
    misaligned = ProgramPlacement(packet_address=0x5_0164)
    layout = morv.build_host_layout(self_test_graph)
    result = morv.check_host_layout(self_test_graph, layout, misaligned)
    assert result.has_errors()
    # No program assembles there: one finding of the placement, not one per transfer.
    [finding] = result.findings
    assert (finding.rule, finding.severity, finding.side, finding.binding, finding.tile) == (
        CheckRule.Placement, Severity.Error, LayoutSide.Shared, None, 0)
    assert (finding.begin, finding.end) == (0x5_0164, 0x5_017C)
    first = finding.program
    assert (first.side, first.transfer) == (LayoutSide.Input, 0)
    assert (first.exchange.rule, first.exchange.value, first.exchange.limit) == (
        morv.DiagnosisRule.PacketAddressAlignment, 0x5_0164, 8)

    # The first program assembled is the input side's command read.
    with pytest.raises(morv.LayoutError, match=f"^{HOST_PACKET}\n") as raised:
        morv.assemble_exchange_programs(layout, placement=misaligned)
    program = raised.value.program
    assert (program.side, program.transfer, program.host_transfer, program.role) == (
        LayoutSide.Input, 0, morv.command_read_transfer(8192), morv.HostProgramRole.Complete)
    assert (program.binding, program.binding_name, program.slice) == (None, "", None)
    assert program.error == raised.value
    assert program.exchange.rule == morv.DiagnosisRule.PacketAddressAlignment
    assert str(program).startswith("input transfer 0")

    with pytest.raises(morv.LayoutError, match=f"^{HOST_PACKET}\n") as raised:
        morv.verify(self_test_graph, 1, placement=misaligned)
    assert raised.value.program == program


def test_host_program_at_a_placement():
    to_host = morv.HostTransfer(morv.HostDirection.ToHost, 0, 0x5_3000, 64, 4096)
    placement = ProgramPlacement(packet_address=0x5_0200, zero_read_address=0x5_0040)
    for role in morv.HostProgramRole.__members__.values():
        assert morv.assemble_host_program(to_host, role, placement) == (
            morv.assemble_host_program(to_host, role, 0x5_0200, 0x5_0000, 0x5_0040))
    assert morv.assemble_host_program(to_host, morv.HostProgramRole.Source) == (
        morv.assemble_host_program(to_host, morv.HostProgramRole.Source, ProgramPlacement()))
    assert morv.diagnose_host_program(to_host, morv.HostProgramRole.Complete, placement) is None
    diagnosis = morv.diagnose_host_program(to_host, morv.HostProgramRole.Complete,
                                           ProgramPlacement(packet_address=0x5_0204))
    assert diagnosis is not None
    assert diagnosis.rule == morv.DiagnosisRule.PacketAddressAlignment

    assert morv.host_program_area_bytes(to_host) == 8 * 17 + 16
    assert morv.host_program_area_bytes(morv.command_read_transfer(8192)) == 24


@pytest.mark.parametrize("graph, placement", [
    ("self_test", ProgramPlacement()),
    ("self_test", ProgramPlacement(packet_address=0x5_3000)),
    ("self_test", ProgramPlacement(packet_address=0x5_3F00)),
    ("self_test", ProgramPlacement(packet_address=0x5_0164)),
    ("overlapping_inputs", ProgramPlacement()),
], ids=["default", "on the slice", "at the slice's end", "misaligned", "overlapping inputs"])
def test_verify_at_a_placement_agrees_with_the_checker(self_test_graph, graph, placement):
    graph = self_test_graph if graph == "self_test" else overlapping_inputs()
    errors = check(graph, placement).has_errors()
    try:
        verification = morv.verify(graph, 7, placement=placement)
    except morv.LayoutError as refusal:
        assert errors and refusal.program is not None
    else:
        assert errors == (not verification.all_arrived())
        if placement.packet_address in (0x5_3000, 0x5_3F00):
            # The input programs run first; the first packet over their 24 bytes is an input's.
            overwrite = verification.first_overwrite
            assert overwrite is not None
            assert (overwrite.side, overwrite.tile, overwrite.area_end) == (
                morv.Side.Input, 0, placement.packet_address + 24)
            assert overwrite.address < overwrite.area_end
            assert overwrite.address + overwrite.bytes > placement.packet_address

