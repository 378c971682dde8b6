// The five program assemblers on arbitrary arguments: a program has exactly the size its form
// promises, the source form is the complete form without the coordinator's words, the coordinator
// form is the complete form's head, and a refusal is HostPacket or the send operand error.

#include "fuzz_check.hpp"

#include <morv/exchange.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <span>

namespace {

using namespace morv_exchange;

bool is_assembler_error(const ExchangeError& error) {
    return error == ExchangeError::host_packet()
           || error == ExchangeError::schedule("send instruction operand");
}

void check_tile_to_host(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                        std::uint32_t bytes, std::uint32_t packet_address,
                        std::uint32_t dummy_tile_address) {
    const auto complete = assemble_tile_to_host_program(tile, tile_address, host_offset, bytes,
                                                        packet_address, dummy_tile_address);
    const auto source = assemble_tile_to_host_source_program(tile, tile_address, host_offset, bytes,
                                                             packet_address, dummy_tile_address);
    const auto plan = plan_tile_to_host(tile, tile_address, host_offset, bytes);
    if (!complete) {
        MORV_FUZZ_CHECK(is_assembler_error(complete.error()));
        if (!plan) {
            MORV_FUZZ_CHECK(complete.error() == plan.error());
        }
    }
    if (!source) {
        MORV_FUZZ_CHECK(is_assembler_error(source.error()));
    }
    if (!plan) {
        MORV_FUZZ_CHECK(!complete && !source);
        return;
    }
    const std::size_t n = plan->size();
    const auto coordinator = assemble_tile_to_host_coordinator_program(packet_address, n);
    if (!coordinator) {
        MORV_FUZZ_CHECK(is_assembler_error(coordinator.error()));
        MORV_FUZZ_CHECK(!complete);
    } else {
        MORV_FUZZ_CHECK(coordinator->instructions.size() == 6);
        MORV_FUZZ_CHECK(coordinator->packet_words.size() == 2 * n + 4);
    }
    if (!complete) {
        return;
    }
    MORV_FUZZ_CHECK(complete->instructions.size() == 2 * n + 19);
    MORV_FUZZ_CHECK(complete->packet_words.size() == 2 * n + 4);
    MORV_FUZZ_CHECK(source.has_value() && coordinator.has_value());
    MORV_FUZZ_CHECK(source->instructions.size() == 2 * n + 13);
    MORV_FUZZ_CHECK(source->packet_words.size() == 2 * n + 2);
    MORV_FUZZ_CHECK(
        std::ranges::equal(coordinator->instructions, std::span(complete->instructions).first(6)));
    MORV_FUZZ_CHECK(
        std::ranges::equal(source->instructions, std::span(complete->instructions).subspan(6)));
    MORV_FUZZ_CHECK(std::ranges::equal(source->packet_words,
                                       std::span(complete->packet_words).first(2 * n + 2)));
    for (std::size_t i = 0; i < n; ++i) {
        MORV_FUZZ_CHECK(complete->packet_words[2 * i] == (*plan)[i].header.word0);
        MORV_FUZZ_CHECK(complete->packet_words[2 * i + 1] == (*plan)[i].header.word1);
    }
    MORV_FUZZ_CHECK(complete->packet_words[2 * n + 2] == 2
                    && complete->packet_words[2 * n + 3] == 0);
    MORV_FUZZ_CHECK(complete->instructions.back() == 0x43A0'0000U);
}

void check_host_reads(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                      std::uint32_t bytes, std::uint32_t packet_address) {
    if (const auto program =
            assemble_host_to_tile_program(tile, tile_address, host_offset, bytes, packet_address)) {
        const auto plan = plan_host_to_tile(tile, tile_address, host_offset, bytes);
        MORV_FUZZ_CHECK(plan && plan->size() == 1);
        MORV_FUZZ_CHECK(program->instructions.size() == 11 && program->packet_words.size() == 6);
        MORV_FUZZ_CHECK(program->packet_words[4] == plan->front().header.word0);
        MORV_FUZZ_CHECK(program->packet_words[5] == plan->front().header.word1);
    } else {
        MORV_FUZZ_CHECK(is_assembler_error(program.error()));
    }
    if (const auto program =
            assemble_host_command_read_program(packet_address, tile_address, host_offset)) {
        MORV_FUZZ_CHECK(program->instructions.size() == 14 && program->packet_words.size() == 6);
        const auto header = host_to_tile_packet(0, tile_address, host_offset, 4);
        MORV_FUZZ_CHECK(header && program->packet_words[4] == header->word0
                        && program->packet_words[5] == header->word1);
    } else {
        MORV_FUZZ_CHECK(is_assembler_error(program.error()));
    }
}

void check_coordinator(std::uint32_t packet_address, std::size_t header_count) {
    const auto program = assemble_tile_to_host_coordinator_program(packet_address, header_count);
    if (!program) {
        MORV_FUZZ_CHECK(is_assembler_error(program.error()));
        return;
    }
    MORV_FUZZ_CHECK(program->instructions.size() == 6);
    MORV_FUZZ_CHECK(program->packet_words.size() == 2 * header_count + 4);
    MORV_FUZZ_CHECK(std::all_of(program->packet_words.begin(), program->packet_words.end() - 2,
                                [](std::uint32_t word) { return word == 0; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto tile = input.ConsumeIntegral<std::uint16_t>();
    const auto tile_address = input.ConsumeIntegral<std::uint32_t>();
    const auto host_offset = input.ConsumeIntegral<std::uint32_t>();
    // Up to 1 MiB keeps one run fast; larger transfers only repeat the same packets.
    const auto bytes = input.ConsumeIntegralInRange<std::uint32_t>(0, 1U << 20);
    const auto packet_address = input.ConsumeIntegral<std::uint32_t>();
    const auto dummy_tile_address = input.ConsumeIntegral<std::uint32_t>();
    const auto header_count = input.ConsumeIntegral<std::size_t>();

    check_tile_to_host(tile, tile_address, host_offset, bytes, packet_address, dummy_tile_address);
    check_host_reads(tile, tile_address, host_offset, bytes, packet_address);
    check_coordinator(packet_address, header_count);
    return 0;
}
