// SPDX-License-Identifier: Apache-2.0
#include "binding_bytes.hpp"
#include "machine.hpp"
#include "paged_bytes.hpp"
#include "sides.hpp"

#include <morv/model/verify.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <unordered_map>
#include <utility>

namespace morv_model {

using morv_runtime::COMMAND_WORD_BYTES;
using morv_runtime::ProgramPlacement;

// Runs the input programs of an exchange on the tile memories and records in `result` what
// arrived. The complements of the expected bytes go in first, then every program is laid, then the
// programs run in layout order, and last the tiles are compared with the input stream. The command
// word makes the same trip on its own tile. A slice that cannot be placed or a program that faults
// ends the side with an error, while bytes that differ are only recorded. Laid areas and landings
// are not reset here.
std::expected<void, VerifyError> run_input_side(Machine& machine, const Exchange& exchange,
                                                const PagedBytes& input_stream,
                                                Verification& result) {
    const morv_runtime::ExecutableGraph& graph = exchange.graph;
    const morv_runtime::HostLayout& layout = exchange.layout;
    const ExchangePrograms& programs = exchange.programs;
    std::unordered_map<std::uint16_t, PagedBytes>& tiles = machine.memory.tiles;
    // Complements first, where the bytes must arrive, so that none passes for delivered unless
    // a packet delivered it.
    if (auto placed = place_slices(tiles, graph.host_inputs, exchange.streams.input_ranges,
                                   input_stream, true);
        !placed) {
        return std::unexpected(VerifyError{placed.error(), std::nullopt});
    }
    std::array<std::byte, COMMAND_WORD_BYTES> command{};
    for (std::uint32_t byte = 0; byte < COMMAND_WORD_BYTES; ++byte) {
        // Lowest byte first: for a command word of 0x12345678, byte 0 is 0x78 and is stored as
        // 0x87. The cast comes before the complement so that it stays within eight bits.
        command[byte] = ~static_cast<std::byte>((result.command_word >> (8 * byte)) & 0xFF);
    }
    // This reference is used again after the programs ran. Memories added to the map in between do
    // not invalidate it.
    PagedBytes& command_tile = tiles[ProgramPlacement::command_tile];
    command_tile.write(COMMAND_ADDRESS, command);

    for (std::size_t index = 0; index < layout.inputs.size(); ++index) {
        machine.lay(programs.inputs[index], layout.inputs[index].physical_tile);
    }
    for (std::size_t index = 0; index < layout.inputs.size(); ++index) {
        // An error here means that the program itself could not be run. Packets that landed in the
        // wrong place do not stop the loop; they are noted in machine.landings.
        if (auto run = machine.run(programs.inputs[index], layout.inputs[index], Side::Input, index,
                                   morv_runtime::HostProgramRole::Complete, OutputForm::Complete);
            !run) {
            return std::unexpected(run.error());
        }
    }
    result.inputs = check_bindings(
        graph.host_inputs, exchange.streams.input_ranges, input_stream,
        [&](const morv_runtime::StreamRange&, const morv_package::RegionSlice& slice) {
            // Every slice's tile narrowed when its complement was placed.
            return std::pair<const PagedBytes*, std::uint64_t>(
                &tiles[static_cast<std::uint16_t>(slice.tile)], slice.tile_address);
        },
        result.bytes_checked);
    command_tile.read(COMMAND_ADDRESS, command);
    for (std::uint32_t byte = 0; byte < COMMAND_WORD_BYTES; ++byte) {
        // The bytes are ORed in, so command_word_found has to be zero on entry. Bytes 0x78, 0x56,
        // 0x34, 0x12 give 0x12345678 again.
        result.command_word_found |= std::to_integer<std::uint32_t>(command[byte]) << (8 * byte);
    }
    // Without input programs the tile still holds the complement, which would read as a mismatch.
    // The word is set to the wanted one instead, and its bytes are not counted as checked.
    if (layout.inputs.empty()) {
        // No program was to fetch it.
        result.command_word_found = result.command_word;
    } else {
        result.bytes_checked += COMMAND_WORD_BYTES;
    }
    return {};
}

} // namespace morv_model
