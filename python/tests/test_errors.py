# SPDX-License-Identifier: Apache-2.0
"""Every kind of error raises its exception, with the library's exact message."""

from __future__ import annotations

import pytest

import morv
from conftest import random_graph
from morv import DiagnosisRule, ErrorKind, ExchangeErrorVariant, LayoutRule

HOST_PACKET = "host exchange address or length is not encodable"


def graph_of(*slices: morv.RegionSlice) -> morv.ExecutableGraph:
    return morv.ExecutableGraph(host_inputs=[morv.Binding("x", "u8", [], list(slices))])


def test_exchange_errors_carry_variant_and_diagnosis():
    with pytest.raises(morv.ExchangeError) as raised:
        morv.plan_host_to_tile(0, 0x5_0010, 64, 64)
    error = raised.value
    assert isinstance(error, morv.Error)
    # str() is the exact message, then why, so that an uncaught error says it.
    assert (error.message, str(error), error.variant, error.debug) == (
        HOST_PACKET,
        f"{HOST_PACKET}\ndiagnosis: transfer: tile address 0x50010 is not a multiple of 32",
        ExchangeErrorVariant.HostPacket, "HostPacket")
    assert error.diagnosis == morv.diagnose_host_to_tile(0, 0x5_0010, 64, 64)
    assert (error.diagnosis.rule, error.diagnosis.value, error.diagnosis.limit) == (
        DiagnosisRule.TileAddressAlignment, 0x5_0010, 32)
    assert error.diagnosis.error == error
    assert str(error.diagnosis) == "transfer: tile address 0x50010 is not a multiple of 32"


@pytest.mark.parametrize("call, rule", [
    (lambda: morv.plan_tile_to_host(0, 0x5_3000, 64, 0), DiagnosisRule.ZeroBytes),
    (lambda: morv.assemble_host_to_tile_program(0, 0x5_3000, 64, 2048, 0x5_0160),
     DiagnosisRule.PacketCount),
    (lambda: morv.assemble_host_command_read_program(0x5_0164, 0x5_0000, 8192),
     DiagnosisRule.PacketAddressAlignment),
    (lambda: morv.assemble_tile_to_host_coordinator_program(0x5_0164, 1),
     DiagnosisRule.PacketAddressAlignment),
])
def test_each_assembler_raises_with_its_diagnosis(call, rule):
    with pytest.raises(morv.ExchangeError, match=f"^{HOST_PACKET}\n") as raised:
        call()
    assert raised.value.diagnosis.rule == rule


def test_send_operand_error_is_the_schedule_variant():
    with pytest.raises(morv.ExchangeError) as raised:
        morv.assemble_tile_to_host_program(0, 0x10_0000, 64, 64, 0x5_0160, 0x5_0020)
    error = raised.value
    assert error.message == "exchange schedule is not encodable: send instruction operand"
    assert (error.variant, error.text) == (ExchangeErrorVariant.Schedule,
                                           "send instruction operand")
    assert error.diagnosis.rule == DiagnosisRule.SendReach


def test_header_that_no_builder_makes_is_refused_without_diagnosis():
    with pytest.raises(morv.ExchangeError, match=f"^{HOST_PACKET}$") as raised:
        morv.decode_host_packet_header(morv.HostPacketHeader(0, 0))
    assert raised.value.diagnosis is None


@pytest.mark.parametrize("graph, kind, variant, message, rule", [
    (graph_of(morv.RegionSlice(0, 0x5_0000, 2**64 - 1, 1)), ErrorKind.Fixed, None,
     "binding size overflow", LayoutRule.SliceEnd),
    (graph_of(morv.RegionSlice(70_000, 0x5_0000, 0, 64)), ErrorKind.IntegerConversion, None,
     "out of range integral type conversion attempted", LayoutRule.Tile),
    (graph_of(morv.RegionSlice(0, 0x5_0010, 0, 64)), ErrorKind.Exchange,
     ExchangeErrorVariant.HostPacket, HOST_PACKET, LayoutRule.Transfer),
])
def test_layout_errors_carry_kind_variant_and_diagnosis(graph, kind, variant, message, rule):
    with pytest.raises(morv.LayoutError) as raised:
        morv.build_host_layout(graph)
    error = raised.value
    assert (error.message, error.kind, error.variant) == (message, kind, variant)
    assert error.diagnosis == morv.diagnose_host_layout(graph)
    assert error.diagnosis.rule == rule
    assert error.diagnosis.error.message == message
    assert str(error.diagnosis).endswith(f"(error: {message})")


def test_runtime_assembler_refuses_a_role_as_layout_error(self_test_graph):
    command_read = morv.build_host_layout(self_test_graph).inputs[0]
    with pytest.raises(morv.LayoutError) as raised:
        morv.assemble_host_program(command_read, morv.HostProgramRole.Source,
                                   morv.MEASURE_PACKET_ADDRESS, morv.COMMAND_WORD_ADDRESS,
                                   morv.MEASURE_ZERO_READ_ADDRESS)
    assert (raised.value.message, raised.value.kind, raised.value.diagnosis) == (
        "host program role does not match transfer direction", ErrorKind.Fixed, None)


def test_graph_json_errors_name_the_path():
    with pytest.raises(morv.GraphJsonError) as raised:
        morv.ExecutableGraph.from_dict({"tile_count": 70000, "has_phases": False,
                                        "host_inputs": [], "host_outputs": []})
    error = raised.value
    assert isinstance(error, morv.Error)
    assert (error.path, error.message) == ("tile_count", "70000 is out of range for 16 bits")
    assert str(error) == "tile_count: 70000 is out of range for 16 bits"
    with pytest.raises(morv.GraphJsonError) as raised:
        morv.ExecutableGraph.from_json("{")
    assert raised.value.path == ""
    assert str(raised.value) == raised.value.message


def test_host_memory_faults_are_their_own_class(self_test_graph):
    protocol = morv.build_host_layout(self_test_graph).protocol
    with pytest.raises(morv.Error) as raised:
        morv.write_host_inputs(protocol, bytes(4095), 0, bytearray(3 * 4096))
    error = raised.value
    assert type(error) is morv.HostMemoryError
    assert not isinstance(error, morv.LayoutError)
    assert (error.message, str(error), error.kind) == (
        "input stream size does not match the layout",
        "input stream size does not match the layout", ErrorKind.Fixed)


def test_no_layout_no_diagnosis(self_test_graph):
    assert morv.diagnose_host_layout(self_test_graph) is None
    assert morv.diagnose_host_to_tile(0, 0x5_3000, 64, 4096) is None


def misaligned_programs(graph: morv.ExecutableGraph) -> None:
    morv.assemble_exchange_programs(morv.build_host_layout(graph),
                                    placement=morv.ProgramPlacement(packet_address=0x5_0164))


def unrunnable_program(_: morv.ExecutableGraph) -> None:
    graph = random_graph(1)
    layout = morv.build_host_layout(graph)
    programs = morv.assemble_exchange_programs(layout)
    broken = morv.TileToHostProgram([0xFFFF_FFFF, *programs.inputs[1].instructions],
                                    programs.inputs[1].packet_words)
    inputs = [programs.inputs[0], broken, *programs.inputs[2:]]
    morv.verify(graph, layout, morv.replace(programs, inputs=inputs), 1)


# Each error class as the library raises it, and the keywords its repr shows: every one that is
# not at its constructor's default, among them whatever str() prints after the message.
REPRS = [
    pytest.param(lambda graph: morv.plan_host_to_tile(0, 0x5_0010, 64, 64), morv.ExchangeError,
                 ["variant", "debug", "diagnosis"], id="exchange, diagnosed"),
    pytest.param(
        lambda graph: morv.assemble_tile_to_host_program(0, 0x10_0000, 64, 64, 0x5_0160, 0x5_0020),
        morv.ExchangeError, ["variant", "text", "debug", "diagnosis"], id="exchange, with text"),
    pytest.param(lambda graph: morv.decode_host_packet_header(morv.HostPacketHeader(0, 0)),
                 morv.ExchangeError, ["variant", "debug"], id="exchange, undiagnosed"),
    pytest.param(
        lambda graph: morv.build_host_layout(graph_of(morv.RegionSlice(0, 0x5_0010, 0, 64))),
        morv.LayoutError, ["kind", "variant", "diagnosis"], id="layout, diagnosed"),
    pytest.param(misaligned_programs, morv.LayoutError, ["kind", "variant", "program"],
                 id="layout, refused program"),
    pytest.param(
        lambda graph: morv.write_host_inputs(morv.build_host_layout(graph).protocol, bytes(4096),
                                             0, bytearray(1)),
        morv.HostMemoryError, ["kind"], id="host memory"),
    pytest.param(lambda graph: morv.ExecutableGraph.from_dict({"tile_count": 70000}),
                 morv.GraphJsonError, ["path"], id="graph json"),
    pytest.param(unrunnable_program, morv.VerifyError, ["fault", "program"], id="verify"),
]


@pytest.mark.parametrize("call, cls, keywords", REPRS)
def test_repr_is_the_constructor_call_with_what_str_says(self_test_graph, call, cls, keywords):
    with pytest.raises(cls) as raised:
        call(self_test_graph)
    error = raised.value
    shown = "".join(f", {keyword}={getattr(error, keyword)!r}" for keyword in keywords)
    assert repr(error) == f"{cls.__name__}({error.message!r}{shown})"


def test_repr_evaluates_to_an_equal_error():
    error = morv.GraphJsonError('a "quoted"\nmessage', path="host_inputs[0].name")
    assert repr(error) == (
        "GraphJsonError('a \"quoted\"\\nmessage', path='host_inputs[0].name')")
    assert eval(repr(error), vars(morv)) == error
