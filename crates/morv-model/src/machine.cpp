// SPDX-License-Identifier: Apache-2.0
#include "machine.hpp"

#include "exchange_programs.hpp"
#include "paged_bytes.hpp"
#include "paged_run.hpp"

#include <morv/exchange/program_items.hpp>
#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace morv_model {

using morv_exchange::ProgramItem;
using morv_runtime::HostDirection;
using morv_runtime::HostTransfer;

namespace {

// Where the packets of a transfer's programs may land: the bytes of the transfer, in its tile's
// memory for a read and in host memory for a write; a command read's in the command word.
struct Landing {
    // Chooses the address space: `start` is a host offset when this is true and a tile address
    // when it is false, so two starts compare only where this flag agrees.
    bool in_host_memory;
    std::uint64_t start;
    std::uint64_t bytes;
};

Landing landing(const HostTransfer& transfer) noexcept {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
        // The command word has a fixed place and length, so the transfer's own tile address and
        // byte count are not consulted.
        return {.in_host_memory = false,
                .start = COMMAND_ADDRESS,
                .bytes = morv_runtime::COMMAND_WORD_BYTES};
    case HostDirection::ToTile:
        return {.in_host_memory = false, .start = transfer.tile_address, .bytes = transfer.bytes};
    case HostDirection::ToHost:
        return {.in_host_memory = true, .start = transfer.host_offset, .bytes = transfer.bytes};
    }
    // Reached only by a direction that is none of the enumerators above. A range of no bytes
    // admits nothing, so whatever packet moves bytes for such a transfer counts as stray.
    return {.in_host_memory = false, .start = 0, .bytes = 0};
}

// The first packet of `items` that moved bytes outside the transfer's.
std::optional<StrayPacket> first_stray(std::span<const StreamItem> items,
                                       const HostTransfer& transfer, Side side, std::size_t index,
                                       OutputForm form) {
    const Landing allowed = landing(transfer);
    for (const StreamItem& item : items) {
        // An item without a header, or whose header counts no bytes, landed nowhere.
        if (!item.header || item.header->bytes == 0) {
            continue;
        }
        // Chunk headers stand for writes into host memory; other items with a header count as
        // reads into the tile.
        const bool write = item.item == ProgramItem::ChunkHeader;
        const std::uint64_t start =
            write ? item.header->host_offset : item.header->tile_address.value_or(0);
        const std::uint64_t bytes = item.header->bytes;
        // One byte outside is enough. For a transfer of 256 bytes at 0x1000, a packet of 64 bytes
        // at 0x10C0 ends at 0x1100 and fits, while one at 0x10E0 ends at 0x1120 and is stray. A
        // packet in the wrong memory is stray whatever its address.
        if (write != allowed.in_host_memory || start < allowed.start
            || start + bytes > allowed.start + allowed.bytes) {
            return StrayPacket{.side = side,
                               .transfer = index,
                               .form = form,
                               .in_host_memory = write,
                               .tile = transfer.physical_tile,
                               .address = start,
                               .bytes = item.header->bytes};
        }
    }
    return std::nullopt;
}

} // namespace

void ProgramAreas::lay(const morv_exchange::TileToHostProgram& program, std::uint16_t tile,
                       PagedBytes& memory) {
    const std::uint64_t laid = lay_packet_words(program, packet_address_, memory);
    std::uint64_t& end = ends_[tile];
    // The programs of a tile all begin at the packet address, so the area reaches to the end of
    // the longest. If one ends at 0x1200 and the next at 0x1100, the end stays 0x1200. A tile's
    // first program starts from the zero that the map puts in.
    end = std::max(end, laid);
}

// Tests against the tile's whole area and not just the running program's words, so a read that
// lands on another program's words is found too, even if that program has already run.
std::optional<ProgramOverwrite> ProgramAreas::first_overwrite(std::span<const StreamItem> items,
                                                              std::uint16_t tile, Side side,
                                                              std::size_t index,
                                                              OutputForm form) const {
    const auto area = ends_.find(tile);
    if (area == ends_.end()) {
        return std::nullopt;
    }
    for (const StreamItem& item : items) {
        // Writes go to host memory and cannot touch packet words, which lie in the tile.
        if (!item.header || item.header->bytes == 0 || item.item == ProgramItem::ChunkHeader
            || !item.header->tile_address) {
            continue;
        }
        const std::uint64_t start = *item.header->tile_address;
        // Both ranges exclude their end, so touching is not overlap. With words from 0x400 to
        // 0x500, a read of 32 bytes at 0x3E0 ends at 0x400 and passes; one at 0x3F0 ends at 0x410
        // and is reported.
        if (start < area->second && packet_address_ < start + item.header->bytes) {
            return ProgramOverwrite{.side = side,
                                    .transfer = index,
                                    .form = form,
                                    .tile = tile,
                                    .address = start,
                                    .bytes = item.header->bytes,
                                    .area_end = area->second};
        }
    }
    return std::nullopt;
}

std::expected<void, VerifyError> Machine::run(const morv_exchange::TileToHostProgram& program,
                                              const HostTransfer& transfer, Side side,
                                              std::size_t index, morv_runtime::HostProgramRole role,
                                              OutputForm form) {
    const std::uint16_t tile = transfer.physical_tile;
    // The packet words must have been laid on this tile before, at the same packet address;
    // running does not lay them.
    const auto items = run_program(program, programs.packet_address(), tile, memory.tiles[tile],
                                   memory.host, memory.host_size);
    if (!items) {
        return std::unexpected(VerifyError{
            ProgramFault{.side = side, .transfer = index, .role = role, .error = items.error()},
            program_place(side, index, transfer, role)});
    }
    // The first finding is kept across all programs run since start_side, so it is the earliest in
    // run order. Stray and overwrite are looked for separately, and one packet can be both.
    // Neither makes the run fail: the caller reads them from `landings`.
    if (!landings.stray) {
        landings.stray = first_stray(*items, transfer, side, index, form);
    }
    if (!landings.overwrite) {
        landings.overwrite = programs.first_overwrite(*items, tile, side, index, form);
    }
    return {};
}

} // namespace morv_model
