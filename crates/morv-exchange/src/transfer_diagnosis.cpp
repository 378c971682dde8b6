// SPDX-License-Identifier: Apache-2.0
#include "transfer_diagnosis.hpp"

#include "diagnosis_rules.hpp"
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"

#include <morv/exchange/diagnosis.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace morv_exchange {
namespace {

constexpr std::uint32_t ADDRESS_MAX = std::numeric_limits<std::uint32_t>::max();

[[nodiscard]] std::optional<BrokenRule> header_rule(const HostToTile& direction,
                                                    std::uint32_t tile_address,
                                                    std::uint32_t host_offset,
                                                    std::uint32_t bytes) noexcept {
    return host_to_tile_header_rule(direction.physical_tile, tile_address, host_offset, bytes);
}

[[nodiscard]] std::optional<BrokenRule> header_rule(const TileToHost& direction,
                                                    std::uint32_t /*tile_address*/,
                                                    std::uint32_t host_offset,
                                                    std::uint32_t bytes) noexcept {
    return tile_to_host_header_rule(direction.physical_tile, host_offset, bytes);
}

// The direction as the planner drives it, except that a chunk without a header leaves behind the
// rule its header broke. The runs of long packets that the planner composes without a header call
// are exactly those whose headers all build, so every refused header passes through here.
template <typename Direction>
struct Diagnosing : Direction {
    std::optional<Diagnosis>* found;
    // Chunks handed on so far: the index of the chunk being built.
    const std::size_t* planned;

    std::optional<HostPacketHeader>
    operator()(std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) const {
        if (const auto broken = header_rule(*this, tile_address, host_offset, bytes)) {
            *found = diagnosis_of(*broken, DiagnosedPacket{.role = PacketRole::Chunk,
                                                           .index = *planned,
                                                           .tile_address = tile_address,
                                                           .host_offset = host_offset,
                                                           .bytes = bytes});
            return std::nullopt;
        }
        const Direction& planner = *this;
        return planner(tile_address, host_offset, bytes);
    }
};

// The planner's own tests of its arguments, in its order.
template <typename Direction>
[[nodiscard]] std::optional<BrokenRule>
transfer_rule(std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    if (bytes == 0) {
        return BrokenRule{DiagnosisRule::ZeroBytes, bytes, TRANSFER_ALIGNMENT};
    }
    if (bytes % TRANSFER_ALIGNMENT != 0) {
        return BrokenRule{DiagnosisRule::BytesAlignment, bytes, TRANSFER_ALIGNMENT};
    }
    if (tile_address % Direction::tile_alignment != 0) {
        return BrokenRule{DiagnosisRule::TileAddressAlignment, tile_address,
                          Direction::tile_alignment};
    }
    if (host_offset % TRANSFER_ALIGNMENT != 0) {
        return BrokenRule{DiagnosisRule::HostOffsetAlignment, host_offset, TRANSFER_ALIGNMENT};
    }
    return std::nullopt;
}

// The first rule the planner breaks, or none; hands every chunk it plans before that to `take`.
template <typename Direction, typename TakeChunk>
std::optional<Diagnosis> diagnose_plan(Direction direction, std::uint32_t tile_address,
                                       std::uint32_t host_offset, std::uint32_t bytes,
                                       TakeChunk&& take) {
    if (const auto broken = transfer_rule<Direction>(tile_address, host_offset, bytes)) {
        return diagnosis_of(*broken);
    }
    std::optional<Diagnosis> found;
    std::size_t planned = 0;
    HostTransferChunk last{};
    const Diagnosing<Direction> diagnosing{direction, &found, &planned};
    const bool complete = plan_host_transfer(tile_address, host_offset, bytes, diagnosing,
                                             [&](const HostTransferChunk& chunk) {
                                                 take(chunk);
                                                 last = chunk;
                                                 ++planned;
                                             });
    if (complete || found) {
        return found;
    }
    // Every header built, so the loop stopped after the last chunk it handed on: one of that
    // chunk's addresses cannot move on past it in 32 bits, the tile address tested first.
    const DiagnosedPacket packet{.role = PacketRole::Chunk,
                                 .index = planned - 1,
                                 .tile_address = last.tile_address,
                                 .host_offset = last.host_offset,
                                 .bytes = last.bytes};
    const std::uint64_t next_tile_address = std::uint64_t{last.tile_address} + last.bytes;
    if (next_tile_address > ADDRESS_MAX) {
        return diagnosis_of({DiagnosisRule::TileAddressWraps, next_tile_address, ADDRESS_MAX},
                            packet);
    }
    return diagnosis_of(
        {DiagnosisRule::HostOffsetWraps, std::uint64_t{last.host_offset} + last.bytes, ADDRESS_MAX},
        packet);
}

template <typename Direction>
std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_or_diagnose(Direction direction, std::uint32_t tile_address, std::uint32_t host_offset,
                 std::uint32_t bytes) {
    std::vector<HostTransferChunk> chunks;
    if (auto diagnosis =
            diagnose_plan(direction, tile_address, host_offset, bytes,
                          [&chunks](const HostTransferChunk& chunk) { chunks.push_back(chunk); })) {
        return std::unexpected(*diagnosis);
    }
    return chunks;
}

// Keeps no chunk: a diagnosis needs only the chunk it names.
constexpr auto DROP_CHUNK = [](const HostTransferChunk& /*chunk*/) {
};

} // namespace

std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_host_to_tile_or_diagnose(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes) {
    return plan_or_diagnose(HostToTile{physical_tile}, tile_address, host_offset, bytes);
}

std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_tile_to_host_or_diagnose(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes) {
    return plan_or_diagnose(TileToHost{physical_tile}, tile_address, host_offset, bytes);
}

std::optional<Diagnosis> diagnose_host_to_tile(std::uint16_t physical_tile,
                                               std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes) {
    return diagnose_plan(HostToTile{physical_tile}, tile_address, host_offset, bytes, DROP_CHUNK);
}

std::optional<Diagnosis> diagnose_tile_to_host(std::uint16_t physical_tile,
                                               std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes) {
    return diagnose_plan(TileToHost{physical_tile}, tile_address, host_offset, bytes, DROP_CHUNK);
}

} // namespace morv_exchange
