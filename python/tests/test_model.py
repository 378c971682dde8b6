# SPDX-License-Identifier: Apache-2.0
"""The model's verify: a layout that moves every byte passes, a mutated one does not."""

from __future__ import annotations

import pytest

import morv
from conftest import random_graph


@pytest.mark.parametrize("seed", range(5))
def test_random_graphs_verify(seed):
    graph = random_graph(seed)
    verification = morv.verify(graph, seed)
    assert verification.all_arrived()
    assert len(verification.inputs) == len(graph.host_inputs)
    assert len(verification.outputs) == len(graph.host_outputs)
    assert all(check.first_mismatch is None for check in verification.inputs)
    assert verification.command_word_found == verification.command_word


def test_mutated_program_fails_verify():
    graph = random_graph(3)
    layout = morv.build_host_layout(graph)
    programs = morv.assemble_exchange_programs(layout)
    assert morv.verify(graph, layout, programs, 1).all_arrived()

    # The first input transfer's program, assembled for a transfer one 32-byte unit on, leaves
    # its binding's first bytes undelivered.
    first = layout.inputs[1]
    moved = morv.replace(first, tile_address=first.tile_address + 32)
    inputs = list(programs.inputs)
    inputs[1] = morv.assemble_host_program(moved, morv.HostProgramRole.Complete,
                                           morv.MODEL_PACKET_ADDRESS, morv.MODEL_COMMAND_ADDRESS,
                                           morv.MODEL_ZERO_READ_ADDRESS)
    verification = morv.verify(graph, layout, morv.replace(programs, inputs=inputs), 1)
    assert not verification.all_arrived()
    mismatch = verification.inputs[0].first_mismatch
    assert mismatch is not None and mismatch.binding == 0


def test_a_program_the_model_cannot_run_raises_verify_error():
    graph = random_graph(1)
    layout = morv.build_host_layout(graph)
    programs = morv.assemble_exchange_programs(layout)
    broken = morv.TileToHostProgram([0xFFFF_FFFF, *programs.inputs[1].instructions],
                                    programs.inputs[1].packet_words)
    inputs = [programs.inputs[0], broken, *programs.inputs[2:]]
    with pytest.raises(morv.VerifyError) as raised:
        morv.verify(graph, layout, morv.replace(programs, inputs=inputs), 1)
    fault = raised.value.fault
    assert (fault.side, fault.transfer, fault.error.fault, fault.error.word) == (
        morv.Side.Input, 1, morv.RunFault.UnknownInstruction, 0xFFFF_FFFF)
    assert isinstance(raised.value, morv.Error)
    # Input transfer 1, after the command read, carries the first chunk of in0's first slice.
    program = raised.value.program
    assert (program.side, program.transfer, program.role, program.binding, program.binding_name,
            program.slice) == (morv.LayoutSide.Input, 1, morv.HostProgramRole.Complete, 0, "in0",
                               0)
    assert (program.host_transfer, program.error, program.exchange) == (layout.inputs[1], None,
                                                                        None)
    # One side enum: the fault and its diagnosis name the side alike.
    assert morv.Side is morv.LayoutSide and fault.side == program.side


def test_verify_passes_runtime_refusals_on():
    graph = morv.ExecutableGraph(host_inputs=[morv.Binding("x", "u8", [], [
        morv.RegionSlice(0, 0x5_0010, 0, 64)])])
    with pytest.raises(morv.LayoutError, match="^host exchange address or length is not "
                                               "encodable$"):
        morv.verify(graph)
