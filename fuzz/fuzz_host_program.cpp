// SPDX-License-Identifier: Apache-2.0
// assemble_host_program and host_packet_size on arbitrary transfers and roles (any byte for the
// direction and the role): the program, or the error, is exactly what the assembler for that
// direction and role gives; a role that does not fit the direction is refused; the host packet
// size is four bytes per packet word of the complete program.

#include "fuzz_check.hpp"

#include <morv/exchange.hpp>
#include <morv/runtime.hpp>
#include <morv/runtime/host_program.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

using morv_exchange::ExchangeError;
using morv_exchange::TileToHostProgram;
using morv_runtime::Error;
using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;

const Error ROLE_MISMATCH = Error::fixed("host program role does not match transfer direction");

// What the exchange layer alone gives for the transfer in `role`, as the runtime passes it on.
std::expected<TileToHostProgram, Error>
expected_program(const HostTransfer& transfer, HostProgramRole role, std::uint32_t packet_address,
                 std::uint32_t command_address, std::uint32_t zero_read_address) {
    const auto wrapped = [](std::expected<TileToHostProgram, ExchangeError> program)
        -> std::expected<TileToHostProgram, Error> {
        if (!program) {
            return std::unexpected(Error::exchange(program.error()));
        }
        return *program;
    };
    const bool to_host = transfer.direction == HostDirection::ToHost;
    if (role == HostProgramRole::Complete && transfer.direction == HostDirection::CommandRead) {
        return wrapped(morv_exchange::assemble_host_command_read_program(
            packet_address, command_address, transfer.host_offset));
    }
    if (role == HostProgramRole::Complete && transfer.direction == HostDirection::ToTile) {
        return wrapped(morv_exchange::assemble_host_to_tile_program(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes,
            packet_address));
    }
    if (role == HostProgramRole::Complete && to_host) {
        return wrapped(morv_exchange::assemble_tile_to_host_program(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes,
            packet_address, zero_read_address));
    }
    if (role == HostProgramRole::Source && to_host) {
        return wrapped(morv_exchange::assemble_tile_to_host_source_program(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes,
            packet_address, zero_read_address));
    }
    if (role == HostProgramRole::Coordinator && to_host) {
        const auto plan = morv_exchange::plan_tile_to_host(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes);
        if (!plan) {
            return std::unexpected(Error::exchange(plan.error()));
        }
        return wrapped(
            morv_exchange::assemble_tile_to_host_coordinator_program(packet_address, plan->size()));
    }
    return std::unexpected(ROLE_MISMATCH);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const HostTransfer transfer{
        .direction = static_cast<HostDirection>(input.ConsumeIntegral<std::uint8_t>()),
        .physical_tile = input.ConsumeIntegral<std::uint16_t>(),
        .tile_address = input.ConsumeIntegral<std::uint32_t>(),
        .host_offset = input.ConsumeIntegral<std::uint32_t>(),
        // Up to 1 MiB keeps one run fast; larger transfers only repeat the same packets.
        .bytes = input.ConsumeIntegralInRange<std::uint32_t>(0, 1U << 20)};
    const auto role = static_cast<HostProgramRole>(input.ConsumeIntegral<std::uint8_t>());
    const auto packet_address = input.ConsumeIntegral<std::uint32_t>();
    const auto command_address = input.ConsumeIntegral<std::uint32_t>();
    const auto zero_read_address = input.ConsumeIntegral<std::uint32_t>();

    const auto program = morv_runtime::assemble_host_program(transfer, role, packet_address,
                                                             command_address, zero_read_address);
    MORV_FUZZ_CHECK(
        program
        == expected_program(transfer, role, packet_address, command_address, zero_read_address));

    const auto packet_bytes = morv_runtime::host_packet_size(transfer);
    const auto complete = morv_runtime::assemble_host_program(transfer, HostProgramRole::Complete,
                                                              0x5'0160, 0x5'0000, 0x5'0020);
    if (complete) {
        MORV_FUZZ_CHECK(packet_bytes && *packet_bytes == 4 * complete->packet_words.size());
    } else {
        MORV_FUZZ_CHECK(!packet_bytes && packet_bytes.error() == complete.error());
        // Only a byte that names no direction has no complete program.
        MORV_FUZZ_CHECK(complete.error() != ROLE_MISMATCH
                        || static_cast<std::uint8_t>(transfer.direction) > 2);
    }
    return 0;
}
