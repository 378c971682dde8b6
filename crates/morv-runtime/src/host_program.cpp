// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/checked.hpp>
#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace morv_runtime {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::TileToHostProgram;

constexpr morv_exchange::StaticText ROLE_MISMATCH =
    "host program role does not match transfer direction";

[[nodiscard]] std::expected<TileToHostProgram, Error>
passed_on(std::expected<TileToHostProgram, ExchangeError> program) {
    if (!program) {
        return std::unexpected(Error::exchange(program.error()));
    }
    return std::move(*program);
}

struct Addresses {
    std::uint32_t packet;
    std::uint32_t command;
    std::uint32_t zero_read;
};

// The one choice of exchange operation by direction and role. `operation` either assembles the
// program or diagnoses its refusal, so the two can never pick different operations.
template <typename Operation>
[[nodiscard]] auto for_host_program(const HostTransfer& transfer, HostProgramRole role,
                                    Addresses at, const Operation& operation) {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
        if (role != HostProgramRole::Complete) {
            return operation.role_mismatch();
        }
        // The command word lands at the command address; the transfer's own tile address and
        // byte count play no part.
        return operation.command_read(at.packet, at.command, transfer.host_offset);
    case HostDirection::ToTile:
        if (role != HostProgramRole::Complete) {
            return operation.role_mismatch();
        }
        return operation.to_tile(transfer.physical_tile, transfer.tile_address,
                                 transfer.host_offset, transfer.bytes, at.packet);
    case HostDirection::ToHost:
        switch (role) {
        case HostProgramRole::Complete:
            return operation.complete(transfer.physical_tile, transfer.tile_address,
                                      transfer.host_offset, transfer.bytes, at.packet,
                                      at.zero_read);
        case HostProgramRole::Coordinator: {
            // The coordinator knows the transfer only by its number of packet headers. Counting
            // runs the planner's own loop, so it fails exactly when planning would.
            const std::expected<std::size_t, ExchangeError> header_count =
                morv_exchange::count_tile_to_host_chunks(transfer.physical_tile,
                                                         transfer.tile_address,
                                                         transfer.host_offset, transfer.bytes);
            if (!header_count) {
                return operation.plan_refused(transfer, header_count.error());
            }
            return operation.coordinator(at.packet, *header_count);
        }
        case HostProgramRole::Source:
            return operation.source(transfer.physical_tile, transfer.tile_address,
                                    transfer.host_offset, transfer.bytes, at.packet, at.zero_read);
        }
        // A byte that names no role: no program fits it.
        return operation.role_mismatch();
    }
    // A byte that names no direction: no role fits it.
    return operation.role_mismatch();
}

struct Assemble {
    using Result = std::expected<TileToHostProgram, Error>;

    static Result role_mismatch() { return std::unexpected(Error::fixed(ROLE_MISMATCH)); }

    static Result plan_refused(const HostTransfer& /*transfer*/, ExchangeError error) {
        return std::unexpected(Error::exchange(error));
    }

    template <typename... Arguments>
    static Result command_read(Arguments... arguments) {
        return passed_on(morv_exchange::assemble_host_command_read_program(arguments...));
    }

    template <typename... Arguments>
    static Result to_tile(Arguments... arguments) {
        return passed_on(morv_exchange::assemble_host_to_tile_program(arguments...));
    }

    template <typename... Arguments>
    static Result complete(Arguments... arguments) {
        return passed_on(morv_exchange::assemble_tile_to_host_program(arguments...));
    }

    template <typename... Arguments>
    static Result coordinator(Arguments... arguments) {
        return passed_on(morv_exchange::assemble_tile_to_host_coordinator_program(arguments...));
    }

    template <typename... Arguments>
    static Result source(Arguments... arguments) {
        return passed_on(morv_exchange::assemble_tile_to_host_source_program(arguments...));
    }
};

// A refusal for a role that does not fit the direction has no exchange diagnosis.
struct Diagnose {
    using Result = std::optional<morv_exchange::Diagnosis>;

    static Result role_mismatch() { return std::nullopt; }

    static Result plan_refused(const HostTransfer& t, ExchangeError /*error*/) {
        return morv_exchange::diagnose_tile_to_host(t.physical_tile, t.tile_address, t.host_offset,
                                                    t.bytes);
    }

    template <typename... Arguments>
    static Result command_read(Arguments... arguments) {
        return morv_exchange::diagnose_host_command_read_program(arguments...);
    }

    template <typename... Arguments>
    static Result to_tile(Arguments... arguments) {
        return morv_exchange::diagnose_host_to_tile_program(arguments...);
    }

    template <typename... Arguments>
    static Result complete(Arguments... arguments) {
        return morv_exchange::diagnose_tile_to_host_program(arguments...);
    }

    template <typename... Arguments>
    static Result coordinator(Arguments... arguments) {
        return morv_exchange::diagnose_tile_to_host_coordinator_program(arguments...);
    }

    template <typename... Arguments>
    static Result source(Arguments... arguments) {
        return morv_exchange::diagnose_tile_to_host_source_program(arguments...);
    }
};

} // namespace

std::expected<TileToHostProgram, Error>
assemble_host_program(HostTransfer transfer, HostProgramRole role, std::uint32_t packet_address,
                      std::uint32_t command_address, std::uint32_t zero_read_address) {
    return for_host_program(transfer, role, {packet_address, command_address, zero_read_address},
                            Assemble{});
}

std::expected<std::size_t, Error> host_packet_size(const HostTransfer& transfer) {
    const std::expected<TileToHostProgram, Error> program =
        assemble_host_program(transfer, HostProgramRole::Complete, MEASURE_PACKET_ADDRESS,
                              MEASURE_COMMAND_ADDRESS, MEASURE_ZERO_READ_ADDRESS);
    if (!program) {
        return std::unexpected(program.error());
    }
    // Cannot overflow: a vector of 4-byte words never holds more than SIZE_MAX / 4 of them.
    return program->packet_words.size() * sizeof(std::uint32_t);
}

std::expected<TileToHostProgram, Error> assemble_host_program(const HostTransfer& transfer,
                                                              HostProgramRole role,
                                                              const ProgramPlacement& placement) {
    return assemble_host_program(transfer, role, placement.packet_address,
                                 ProgramPlacement::command_address, placement.zero_read_address);
}

std::optional<morv_exchange::Diagnosis> diagnose_host_program(const HostTransfer& transfer,
                                                              HostProgramRole role,
                                                              std::uint32_t packet_address,
                                                              std::uint32_t command_address,
                                                              std::uint32_t zero_read_address) {
    return for_host_program(transfer, role, {packet_address, command_address, zero_read_address},
                            Diagnose{});
}

std::optional<morv_exchange::Diagnosis> diagnose_host_program(const HostTransfer& transfer,
                                                              HostProgramRole role,
                                                              const ProgramPlacement& placement) {
    return diagnose_host_program(transfer, role, placement.packet_address,
                                 ProgramPlacement::command_address, placement.zero_read_address);
}

std::expected<std::uint64_t, Error> host_program_area_bytes(const HostTransfer& transfer) {
    // Six words: the request pair, two unsent words and the read request header.
    constexpr std::uint64_t READ_PROGRAM_AREA = 24;
    switch (transfer.direction) {
    case HostDirection::CommandRead:
    case HostDirection::ToTile:
        return READ_PROGRAM_AREA;
    case HostDirection::ToHost: {
        const auto chunks = morv_exchange::count_tile_to_host_chunks(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes);
        if (!chunks) {
            return std::unexpected(Error::exchange(chunks.error()));
        }
        // A header of two words per packet, the closing packet and the xreq pair; a transfer of
        // at most 2^32 bytes has at most 2^30 packets, so the sum stays far inside 64 bits.
        return (8 * std::uint64_t{*chunks}) + 16;
    }
    }
    return std::unexpected(Error::fixed(ROLE_MISMATCH));
}

} // namespace morv_runtime
