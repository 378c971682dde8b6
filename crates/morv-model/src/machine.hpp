// SPDX-License-Identifier: Apache-2.0
#pragma once

// The machine that verify drives, in parts: its memories, where the programs of the side being
// run lie, and what those programs left outside the bytes they should move.

#include "paged_bytes.hpp"

#include <morv/exchange/tile_programs.hpp>
#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>

namespace morv_model {

// The tiles' memories, each made on first use, and host memory of host_size bytes, in pages that
// exist where bytes were written.
struct Memories {
    std::unordered_map<std::uint16_t, PagedBytes> tiles;
    PagedBytes host;
    std::uint64_t host_size;
};

// Where the programs of the side being run lie: on each tile that has some, from the packet
// address to the end of the packet words laid there. A side's programs are all laid before any of
// them runs, as a loader that loads a whole side at once would: bytes that then land on them are
// lost.
class ProgramAreas {
public:
    explicit ProgramAreas(std::uint32_t packet_address) noexcept
        : packet_address_(packet_address) {}

    // Where every program's packet words begin.
    [[nodiscard]] std::uint32_t packet_address() const noexcept { return packet_address_; }

    // Lays the packet words of `program` in `memory`, the memory of `tile`.
    void lay(const morv_exchange::TileToHostProgram& program, std::uint16_t tile,
             PagedBytes& memory);

    // No program laid on any tile: a new side starts.
    void clear() noexcept { ends_.clear(); }

    // The first read of `items`, run on `tile`, that landed on packet words laid there.
    [[nodiscard]] std::optional<ProgramOverwrite> first_overwrite(std::span<const StreamItem> items,
                                                                  std::uint16_t tile, Side side,
                                                                  std::size_t index,
                                                                  OutputForm form) const;

private:
    std::uint32_t packet_address_;
    // Per tile, the end of the packet words laid there.
    std::unordered_map<std::uint16_t, std::uint64_t> ends_;
};

// What programs left outside the bytes they should move: the first packet that landed outside its
// transfer's bytes, and the first that landed on laid packet words.
struct Landings {
    std::optional<StrayPacket> stray;
    std::optional<ProgramOverwrite> overwrite;

    // Takes each of `later`'s findings that this has none of.
    void keep_first(const Landings& later) {
        if (!stray) {
            stray = later.stray;
        }
        if (!overwrite) {
            overwrite = later.overwrite;
        }
    }
};

// Runs programs on the memories, noting the first stray packet and the first packet that landed
// on laid packet words.
struct Machine {
    Memories memory;
    ProgramAreas programs;
    Landings landings;

    // Lays the packet words of `program` on `tile`.
    void lay(const morv_exchange::TileToHostProgram& program, std::uint16_t tile) {
        programs.lay(program, tile, memory.tiles[tile]);
    }

    // A side starts afresh: no program laid, nothing landed amiss.
    void start_side() {
        programs.clear();
        landings = Landings{};
    }

    // Runs `program`, which plays `role` in carrying out `transfer`, transfer `index` of `side`.
    [[nodiscard]] std::expected<void, VerifyError>
    run(const morv_exchange::TileToHostProgram& program, const morv_runtime::HostTransfer& transfer,
        Side side, std::size_t index, morv_runtime::HostProgramRole role, OutputForm form);
};

} // namespace morv_model
