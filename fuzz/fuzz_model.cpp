// The model end to end. First a graph decoded from the input whose data keep clear of the tile
// memory the exchange uses (inputs in the exchange window from 0x50400, outputs from 0x60000, no
// two slices of one side on the same bytes of a tile): whenever its layout is built, verify must
// find every byte arrived on both sides. Then a program of arbitrary words run on an arbitrary
// tile: the model either runs it or names a position inside the program or its stream, and never
// reads or writes outside its memories.

#include "fuzz_check.hpp"

#include <morv/exchange/tile_programs.hpp>
#include <morv/model.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <vector>

namespace {

using morv_package::Binding;

constexpr std::array<std::uint32_t, 7> TILES = {0, 1, 5, 2047, 2048, 2049, 4095};

std::vector<Binding> decode_bindings(FuzzedDataProvider& input, std::uint32_t start,
                                     std::uint32_t end, std::uint32_t alignment) {
    std::map<std::uint32_t, std::uint32_t> cursors;
    std::vector<Binding> bindings(input.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (Binding& binding : bindings) {
        const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 5);
        std::uint64_t file_offset = 0;
        for (std::size_t index = 0; index < count; ++index) {
            file_offset += 32 * input.ConsumeIntegralInRange<std::uint64_t>(0, 3);
            const std::uint32_t size = 4 * input.ConsumeIntegralInRange<std::uint32_t>(1, 1024);
            const std::uint32_t tile = TILES[input.ConsumeIntegralInRange<std::size_t>(0, 6)];
            std::uint32_t& cursor = cursors.try_emplace(tile, start).first->second;
            const std::uint32_t address =
                cursor + (alignment * input.ConsumeIntegralInRange<std::uint32_t>(0, 3));
            if (address + size > end) {
                continue;
            }
            cursor = address + size;
            binding.slices.push_back(
                {.tile = tile, .tile_address = address, .file_offset = file_offset, .size = size});
            file_offset += size;
        }
        if (!binding.slices.empty() && input.ConsumeBool()) {
            std::swap(binding.slices.front(), binding.slices.back());
        }
    }
    return bindings;
}

void check_graph(FuzzedDataProvider& input) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = decode_bindings(input, 0x5'0400, 0x5'4000, 32);
    graph.host_outputs = decode_bindings(input, 0x6'0000, 0x6'8000, 4);
    if (input.ConsumeBool()) {
        graph.schedule.phases.emplace_back();
    }
    if (!morv_runtime::build_host_layout(graph)) {
        return;
    }
    const auto verification = morv_model::verify(graph, input.ConsumeIntegral<std::uint64_t>());
    MORV_FUZZ_CHECK(verification.has_value());
    MORV_FUZZ_CHECK(verification->all_arrived());
}

void check_program(FuzzedDataProvider& input) {
    morv_exchange::TileToHostProgram program;
    program.instructions.resize(input.ConsumeIntegralInRange<std::size_t>(0, 24));
    for (std::uint32_t& word : program.instructions) {
        // Mostly sends in direction 3 of a few words, so that streams get going.
        word = input.ConsumeBool()
                   ? input.ConsumeIntegral<std::uint32_t>()
                   : 0x7800'0003U | (input.ConsumeIntegralInRange<std::uint32_t>(0, 63) << 21)
                         | (input.ConsumeIntegralInRange<std::uint32_t>(0x1'4058, 0x1'4070) << 3);
    }
    program.packet_words.resize(input.ConsumeIntegralInRange<std::size_t>(0, 48));
    for (std::uint32_t& word : program.packet_words) {
        word = input.ConsumeIntegral<std::uint32_t>();
    }
    const auto tile = input.ConsumeIntegralInRange<std::uint16_t>(0, 4095);
    morv_model::TileMemory memory;
    morv_model::HostMemory host(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    const auto items = morv_model::run_program(program, 0x5'0160, tile, memory, host);
    if (items) {
        for (const morv_model::StreamItem& item : *items) {
            MORV_FUZZ_CHECK(item.words > 0 || item.item == morv_exchange::ProgramItem::ChunkData);
        }
        return;
    }
    const morv_model::RunError& error = items.error();
    MORV_FUZZ_CHECK(error.tile == tile);
    if (error.fault == morv_model::RunFault::UnknownInstruction
        || error.fault == morv_model::RunFault::SendDirection) {
        MORV_FUZZ_CHECK(error.position < program.instructions.size());
        MORV_FUZZ_CHECK(program.instructions[error.position] == error.word);
    } else {
        // A stream holds at most 64 words a send.
        MORV_FUZZ_CHECK(error.position <= 64 * program.instructions.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    check_graph(input);
    check_program(input);
    return 0;
}
