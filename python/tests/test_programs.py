# SPDX-License-Identifier: Apache-2.0
"""Plans and programs read back through the decoders."""

from __future__ import annotations

import morv
from morv import HostPacketKind, HostProgramRole, ProgramItem

PACKET_ADDRESS = morv.MEASURE_PACKET_ADDRESS
ZERO_READ_ADDRESS = morv.MEASURE_ZERO_READ_ADDRESS


def long_write_word1(host_offset: int, size: int) -> int:
    """Word 1 of a long tile-to-host header for tile 0, from test-local masks: the host offset
    in 64-byte units from bit 4, the length in 64-byte units (1024 as 0) in bits 0 to 3."""
    return (host_offset // 64) << 4 | (size // 64) & 0xF


def test_tile_to_host_plan_headers_decode_to_their_chunks():
    chunks = morv.plan_tile_to_host(0, 0x5_3000, 64, 4096)
    assert [chunk.bytes for chunk in chunks] == [256] * 15 + [192, 64]
    for chunk in chunks:
        assert chunk.header.word0 == 0xA000_0000
        assert chunk.header.word1 == long_write_word1(chunk.host_offset, chunk.bytes)
        decoded = morv.decode_host_packet_header(chunk.header)
        assert (decoded.kind, decoded.tile.tile, decoded.tile.ambiguous) == (
            HostPacketKind.TileToHost, 0, False)
        assert (decoded.tile_address, decoded.host_offset, decoded.bytes) == (
            None, chunk.host_offset, chunk.bytes)


def test_host_to_tile_plan_headers_decode_to_their_chunks():
    chunks = morv.plan_host_to_tile(5, 0x5_3000, 64, 4096)
    assert [(c.tile_address, c.host_offset, c.bytes) for c in chunks] == [
        (0x5_3000, 64, 1024), (0x5_3400, 1088, 1024), (0x5_3800, 2112, 1024),
        (0x5_3C00, 3136, 960), (0x5_3FC0, 4096, 64)]
    for chunk in chunks:
        decoded = morv.decode_host_packet_header(chunk.header)
        assert decoded.kind == HostPacketKind.HostToTile
        assert decoded.tile.names(5)
        assert (decoded.tile_address, decoded.host_offset, decoded.bytes) == (
            chunk.tile_address, chunk.host_offset, chunk.bytes)


def test_complete_program_disassembles_to_its_plan():
    chunks = morv.plan_tile_to_host(0, 0x5_3000, 64, 4096)
    program = morv.assemble_tile_to_host_program(0, 0x5_3000, 64, 4096, PACKET_ADDRESS,
                                                 ZERO_READ_ADDRESS)
    listing = morv.disassemble(program, PACKET_ADDRESS)

    assert listing.packet_words == program.packet_words
    for line, word in zip(listing.instructions, program.instructions, strict=True):
        assert line.word == word
        assert line.decoded == morv.decode_instruction(word)
    # Words of the C++ golden listing: where the first chunk's header and data are sent from.
    assert str(morv.decode_instruction(0x782A_02C3)) == "send 0x1, 0x3, 0x14058"
    assert str(morv.decode_instruction(0x7FEA_6003)) == "send 0x3F, 0x3, 0x14C00"

    headers = [entry.header for entry in listing.packet_area
               if entry.item == ProgramItem.ChunkHeader]
    assert [(h.host_offset, h.bytes) for h in headers] == [
        (c.host_offset, c.bytes) for c in chunks]
    data = [line.target for line in listing.instructions
            if line.target is not None and line.target.item == ProgramItem.ChunkData]
    assert [(t.address, t.bytes) for t in data] == [(c.tile_address, c.bytes) for c in chunks]
    closing = [e for e in listing.packet_area if e.item == ProgramItem.ClosingPacket]
    assert len(closing) == 1
    assert closing[0].header.kind == HostPacketKind.ZeroByteRead
    assert closing[0].header.tile_address == ZERO_READ_ADDRESS
    assert "closing packet" in str(listing)


def test_programs_by_role_match_the_exchange_assemblers(self_test_graph):
    layout = morv.build_host_layout(self_test_graph)
    to_host = layout.outputs[1]
    arguments = (to_host.physical_tile, to_host.tile_address, to_host.host_offset,
                 to_host.bytes, PACKET_ADDRESS, ZERO_READ_ADDRESS)

    def by_role(role: HostProgramRole) -> morv.TileToHostProgram:
        return morv.assemble_host_program(to_host, role, PACKET_ADDRESS,
                                          morv.COMMAND_WORD_ADDRESS, ZERO_READ_ADDRESS)

    assert by_role(HostProgramRole.Complete) == morv.assemble_tile_to_host_program(*arguments)
    assert by_role(HostProgramRole.Source) == morv.assemble_tile_to_host_source_program(
        *arguments)
    assert by_role(HostProgramRole.Coordinator) == (
        morv.assemble_tile_to_host_coordinator_program(PACKET_ADDRESS, 17))
    assert morv.host_packet_size(to_host) == 4 * len(by_role(HostProgramRole.Complete)
                                                     .packet_words)

    read = morv.assemble_host_program(layout.inputs[1], HostProgramRole.Complete, PACKET_ADDRESS,
                                      morv.COMMAND_WORD_ADDRESS, ZERO_READ_ADDRESS)
    assert read == morv.assemble_host_to_tile_program(0, 0x5_3000, 64, 1024, PACKET_ADDRESS)
    entries = morv.disassemble(read, PACKET_ADDRESS).packet_area
    [header] = [e.header for e in entries if e.item == ProgramItem.ReadHeader]
    assert (header.kind, header.tile_address, header.host_offset, header.bytes) == (
        HostPacketKind.HostToTile, 0x5_3000, 64, 1024)

    command = morv.assemble_host_command_read_program(PACKET_ADDRESS, morv.COMMAND_WORD_ADDRESS,
                                                      8192)
    [header] = [e.header for e in morv.disassemble(command, PACKET_ADDRESS).packet_area
                if e.item == ProgramItem.ReadHeader]
    assert (header.tile_address, header.host_offset, header.bytes) == (
        morv.COMMAND_WORD_ADDRESS, 8192, 4)


def test_any_words_disassemble():
    program = morv.TileToHostProgram(instructions=[0xFFFF_FFFF], packet_words=[1])
    listing = morv.disassemble(program, PACKET_ADDRESS)
    decoded = listing.instructions[0].decoded
    assert isinstance(decoded, morv.UnknownInstruction)
    assert decoded.word == 0xFFFF_FFFF
    assert str(decoded) == "unknown 0xFFFFFFFF"
