// SPDX-License-Identifier: Apache-2.0
#include "header_text.hpp"
#include "host_packet_format.hpp"
#include "printing.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/header_decoding.hpp>

#include <optional>
#include <ostream>
#include <utility>

namespace morv_exchange {
namespace {

// The tile bit that a host-to-tile header's kind covers is the one ALIAS stands for.
static_assert(route_bits_word0(HeaderTile::ALIAS) == host_to_tile_word0::shared_tile_bit::mask);

// The size class whose opcode `kind_bits` (word0 under the kind and fixed masks) is, if either.
[[nodiscard]] constexpr std::optional<HostPacketSize>
size_of_opcode(std::uint32_t kind_bits, std::uint32_t short_opcode,
               std::uint32_t long_opcode) noexcept {
    if (kind_bits == short_opcode) {
        return HostPacketSize::Short;
    }
    if (kind_bits == long_opcode) {
        return HostPacketSize::Long;
    }
    return std::nullopt;
}

// Host offset and byte count from word1's address-length field, if some packet of `size` has
// them: a short packet moves 1 to 15 units (0 belongs to the zero-byte read alone), a long one 1
// to 16 (16 written as 0) from a host offset that fits in 32 bits.
struct HostRange {
    std::uint32_t host_offset;
    std::uint32_t bytes;
};

[[nodiscard]] constexpr std::optional<HostRange> host_range_of(std::uint32_t word1,
                                                               HostPacketSize size) noexcept {
    const std::uint32_t length = header_word1::length_units::get(word1);
    const std::uint32_t host_units = header_word1::host_units::get(word1);
    const unsigned shift = unit_shift(size);
    if (size == HostPacketSize::Short && length == 0) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> host_offset =
        checked_narrow<std::uint32_t>(std::uint64_t{host_units} << shift);
    if (!host_offset) {
        return std::nullopt;
    }
    const std::uint32_t bytes = length == 0 ? LONG_MAX_BYTES : length << shift;
    return HostRange{.host_offset = *host_offset, .bytes = bytes};
}

[[nodiscard]] constexpr std::optional<DecodedHostPacketHeader>
decode(const HostPacketHeader& header) noexcept {
    const std::uint32_t word0 = header.word0;
    const std::uint32_t word1 = header.word1;
    // The tile's low bit is carried twice; every builder writes both copies.
    const std::uint32_t tile_low = route_word0::tile_low::get(word0);
    if (header_word1::tile_low::get(word1) != tile_low) {
        return std::nullopt;
    }
    // At most 11 + 1 bits: a tile number up to 4095.
    const auto tile =
        static_cast<std::uint16_t>((route_word0::tile_high::get(word0) << 1) | tile_low);

    namespace read = host_to_tile_word0;
    if (const std::optional<HostPacketSize> size =
            size_of_opcode(word0 & (read::kind::mask | read::fixed::mask), read::SHORT_OPCODE,
                           read::LONG_OPCODE)) {
        // The kind set the shared bit, so `tile` has bit 11 set whatever the builder was given.
        const HeaderTile named{.tile = static_cast<std::uint16_t>(tile - HeaderTile::ALIAS),
                               .ambiguous = true};
        const std::uint32_t tile_address =
            HOST_EXCHANGE_WINDOW_BASE
            + (read::exchange_address::get(word0) * HOST_PACKET_ALIGNMENT);
        if (*size == HostPacketSize::Short && header_word1::address_length::get(word1) == 0) {
            return DecodedHostPacketHeader{.kind = HostPacketKind::ZeroByteRead,
                                           .size = HostPacketSize::Short,
                                           .tile = named,
                                           .tile_address = tile_address,
                                           .host_offset = 0,
                                           .bytes = 0};
        }
        const std::optional<HostRange> range = host_range_of(word1, *size);
        if (!range) {
            return std::nullopt;
        }
        return DecodedHostPacketHeader{.kind = HostPacketKind::HostToTile,
                                       .size = *size,
                                       .tile = named,
                                       .tile_address = tile_address,
                                       .host_offset = range->host_offset,
                                       .bytes = range->bytes};
    }

    namespace write = tile_to_host_word0;
    if (const std::optional<HostPacketSize> size =
            size_of_opcode(word0 & (write::kind::mask | write::fixed::mask), write::SHORT_OPCODE,
                           write::LONG_OPCODE)) {
        const std::optional<HostRange> range = host_range_of(word1, *size);
        if (!range) {
            return std::nullopt;
        }
        return DecodedHostPacketHeader{.kind = HostPacketKind::TileToHost,
                                       .size = *size,
                                       .tile = {.tile = tile, .ambiguous = false},
                                       .tile_address = std::nullopt,
                                       .host_offset = range->host_offset,
                                       .bytes = range->bytes};
    }
    return std::nullopt;
}

} // namespace

std::expected<DecodedHostPacketHeader, ExchangeError>
decode_host_packet_header(const HostPacketHeader& header) noexcept {
    if (const std::optional<DecodedHostPacketHeader> decoded = decode(header)) {
        return *decoded;
    }
    return std::unexpected(ExchangeError::host_packet());
}

std::ostream& operator<<(std::ostream& out, HostPacketKind kind) {
    switch (kind) {
    case HostPacketKind::HostToTile:
        return out << "host-to-tile read";
    case HostPacketKind::TileToHost:
        return out << "tile-to-host write";
    case HostPacketKind::ZeroByteRead:
        return out << "zero-byte read";
    }
    // A byte that names no enumerator: show the byte.
    out << "HostPacketKind(";
    morv_printing::write_decimal(out, std::to_underlying(kind));
    return out << ')';
}

std::ostream& operator<<(std::ostream& out, const HeaderTile& tile) {
    morv_printing::write_decimal(out, tile.tile);
    if (tile.ambiguous) {
        out << " or ";
        morv_printing::write_decimal(out, tile.tile + HeaderTile::ALIAS);
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const DecodedHostPacketHeader& header) {
    write_word0_fields(out, header);
    out << ", ";
    write_word1_fields(out, header);
    return out;
}

} // namespace morv_exchange
