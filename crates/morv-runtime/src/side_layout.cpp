// SPDX-License-Identifier: Apache-2.0
#include "side_layout.hpp"

#include "host_layout_steps.hpp"
#include "host_slice_cutting.hpp"
#include "inline_planners.hpp"
#include "layout_refusal.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <concepts>
#include <cstddef>
#include <optional>
#include <utility>

namespace morv_runtime {
namespace {

using morv_exchange::StaticText;
using morv_package::Binding;
using morv_package::HostSlice;
using morv_package::RegionSlice;

// Input data moves in the planned packets themselves: one ToTile transfer per chunk. The layout
// keeps where each chunk lies, not its header, so the chunks are planned without headers wherever
// the exchange layer can. The planning body is inlined here, so each chunk goes straight into the
// side's transfers.
struct CarryToTile {
    static constexpr HostDirection DIRECTION = HostDirection::ToTile;
    static constexpr LayoutSide SIDE = LayoutSide::Input;

    std::expected<void, morv_exchange::Diagnosis>
    operator()(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
               std::uint32_t bytes, std::vector<HostTransfer>& transfers) const {
        return morv_exchange::plan_read_ranges(
            tile, tile_address, host_offset, bytes,
            [&transfers, tile](const morv_exchange::HostChunkRange& chunk) {
                transfers.push_back({.direction = HostDirection::ToTile,
                                     .physical_tile = tile,
                                     .tile_address = chunk.tile_address,
                                     .host_offset = chunk.host_offset,
                                     .bytes = chunk.bytes});
            });
    }
};

// confirm_tile_to_host for a slice that tile_to_host_builds_every_header did not admit, kept out of
// line: inlined, its call into the planning loop would push the loop's values out of their
// registers.
[[gnu::noinline, gnu::cold]] std::expected<void, morv_exchange::Diagnosis>
confirm_unadmitted_tile_to_host(std::uint16_t tile, std::uint32_t tile_address,
                                std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    return morv_exchange::confirm_tile_to_host(tile, tile_address, host_offset, bytes);
}

// Output data moves as one ToHost transfer per slice; the exchange layer only confirms that the
// slice plans, in constant time and inlined for the common slice, so its packets are neither
// listed nor counted.
struct CarryToHost {
    static constexpr HostDirection DIRECTION = HostDirection::ToHost;
    static constexpr LayoutSide SIDE = LayoutSide::Output;

    std::expected<void, morv_exchange::Diagnosis>
    operator()(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
               std::uint32_t bytes, std::vector<HostTransfer>& transfers) const {
        if (!morv_exchange::tile_to_host_builds_every_header(tile, tile_address, host_offset,
                                                             bytes)) {
            if (const auto plans =
                    confirm_unadmitted_tile_to_host(tile, tile_address, host_offset, bytes);
                !plans) {
                return std::unexpected(plans.error());
            }
        }
        transfers.push_back({.direction = HostDirection::ToHost,
                             .physical_tile = tile,
                             .tile_address = tile_address,
                             .host_offset = host_offset,
                             .bytes = bytes});
        return {};
    }
};

// Whether the builder checks a slice's host and stream positions as it lays the slice out, or
// knows that they fit: its binding's area fits in 32 bits of host offset (side_extent made sure of
// that), so every slice's start, end and size do; and the binding's image ends within 64 bits of
// stream, so every slice's stream positions do. Only a binding whose image passes the end of the
// stream, which the builder refuses after its slices, has its slices checked.
enum class Positions : bool { Checked, Known };

// x + y when `positions` knows that it fits, else x + y or no value when it does not.
template <Positions positions, std::unsigned_integral T>
constexpr std::optional<T> position_sum(T x, T y) noexcept {
    if constexpr (positions == Positions::Known) {
        return x + y;
    } else {
        return morv_exchange::checked_add(x, y);
    }
}

// value in 32 bits when `positions` knows that it fits, else value or no value when it does not.
template <Positions positions>
constexpr std::optional<std::uint32_t> position_narrow(std::uint64_t value) noexcept {
    if constexpr (positions == Positions::Known) {
        return static_cast<std::uint32_t>(value);
    } else {
        return morv_exchange::checked_narrow<std::uint32_t>(value);
    }
}

// refuse, kept out of line: flattened into the loop over slices, a refusal built in place there
// would push the loop's values out of their registers.
[[gnu::noinline, gnu::cold]] std::unexpected<LayoutRefusal>
refuse_slice(LayoutRule rule, std::uint64_t value, Error error) noexcept {
    return refuse(rule, value, error);
}

// Cuts one slice of a binding whose area begins at `page_base` and whose image begins at stream
// position `stream_cursor` into host slices, and appends the transfers that `carry` gives it. The
// checks work on plain optional values, and a refusal is made only where a rule is broken: the
// loop over slices keeps its values in registers.
template <Positions positions, typename Carry>
std::expected<void, LayoutRefusal>
lay_out_slice(const RegionSlice& slice, std::uint32_t page_base, std::uint64_t stream_cursor,
              Carry& carry, std::vector<HostSlice>& slices, std::vector<HostTransfer>& transfers) {
    // A start past 64 bits is as far out of the 32-bit host range as one that does not narrow.
    const std::optional<std::uint64_t> start =
        position_sum<positions>(std::uint64_t{page_base}, slice.file_offset);
    const std::optional<std::uint32_t> host_offset =
        start ? position_narrow<positions>(*start) : std::nullopt;
    if (!host_offset) {
        return refuse_slice(LayoutRule::SliceStart, slice.file_offset, Error::integer_conversion());
    }
    const std::optional<std::uint64_t> stream_offset =
        position_sum<positions>(stream_cursor, slice.file_offset);
    if (!stream_offset) {
        return refuse_slice(LayoutRule::StreamPosition, slice.file_offset,
                            Error::fixed(HOST_FILE_OFFSET_OVERFLOW));
    }
    if constexpr (positions == Positions::Known) {
        // The slice ends inside its area and its image, so both of its ends fit.
        cut_fitting_host_slices(slices, *host_offset, *stream_offset, slice.size,
                                morv_exchange::HOST_PAGE_BYTES);
    } else if (auto appended = cut_host_slices(slices, *host_offset, *stream_offset, slice.size,
                                               morv_exchange::HOST_PAGE_BYTES);
               !appended) {
        return appended;
    }
    // The tile before the size: a slice with both wrong reports its tile.
    // Tested as a range, not narrowed to an optional, whose flag the loop would keep in memory.
    if (!std::in_range<std::uint16_t>(slice.tile)) {
        return refuse_slice(LayoutRule::Tile, slice.tile, Error::integer_conversion());
    }
    const auto tile = static_cast<std::uint16_t>(slice.tile); // in range, tested above
    const std::optional<std::uint32_t> bytes = position_narrow<positions>(slice.size);
    if (!bytes) {
        return refuse_slice(LayoutRule::Size, slice.size, Error::integer_conversion());
    }
    if (auto carried = carry(tile, slice.tile_address, *host_offset, *bytes, transfers); !carried) {
        return refuse_transfer(LayoutRule::Transfer, *bytes, carried.error(),
                               HostTransfer{.direction = Carry::DIRECTION,
                                            .physical_tile = tile,
                                            .tile_address = slice.tile_address,
                                            .host_offset = *host_offset,
                                            .bytes = *bytes});
    }
    return {};
}

// Notes that binding `binding` of `side`, whose image starts at `stream_start` in the side's
// stream, serves the side's host slices before `slices_end` that no earlier binding serves, and
// its transfers [transfers_begin, transfers_end). Out of line, so that the loop over bindings of a
// layout that notes nothing keeps only the test of `notes`.
[[gnu::noinline]] void note_binding(LayoutBindings& notes, LayoutSide side, std::size_t binding,
                                    std::uint64_t stream_start, std::size_t slices_end,
                                    std::size_t transfers_begin, std::size_t transfers_end) {
    const bool input = side == LayoutSide::Input;
    (input ? notes.input_stream_starts : notes.output_stream_starts).push_back(stream_start);
    (input ? notes.input_slices : notes.output_slices).resize(slices_end, binding);
    std::vector<std::optional<std::size_t>>& transfers =
        input ? notes.input_transfers : notes.output_transfers;
    // The command reads before the binding's transfers serve no binding.
    transfers.resize(transfers_begin, std::nullopt);
    transfers.resize(transfers_end, binding);
}

// Lays one side's bindings out from HOST_DATA_START, in list order, appending their host slices
// and their transfers. `stream_overflow` names the side's stream in the error of a stream position
// past 64 bits. Flattened so that the work on each slice, cutting it at page boundaries (by a
// constant page size) and appending to the lists included, is inlined into the loop over slices: a
// tenth of the layout's time otherwise. Kept out of its caller, one function per side, which the
// input side's loop runs measurably faster as.
template <typename Carry>
[[gnu::flatten, gnu::noinline]] std::expected<void, LayoutRefusal>
lay_out_side(std::span<const Binding> bindings, std::span<const BindingArea> areas, Carry carry,
             StaticText stream_overflow, std::vector<HostSlice>& slices,
             std::vector<HostTransfer>& transfers, LayoutBindings* notes) {
    std::uint64_t stream_cursor = 0;
    for (std::size_t index = 0; index < bindings.size(); ++index) {
        const Binding& binding = bindings[index];
        const BindingArea& area = areas[index];
        // Counted only for the notes: the count divides by the record's size.
        const std::size_t transfers_begin = notes != nullptr ? transfers.size() : 0;
        auto lay_out_slices = [&]<Positions positions>() -> std::expected<void, LayoutRefusal> {
            const std::span<const RegionSlice> region_slices = binding.slices;
            for (std::size_t slice = 0; slice < region_slices.size(); ++slice) {
                if (auto laid = lay_out_slice<positions>(region_slices[slice], area.base,
                                                         stream_cursor, carry, slices, transfers);
                    !laid) {
                    laid.error().slice = slice;
                    laid.error().region_slice = region_slices[slice];
                    laid.error().binding = index;
                    return laid;
                }
            }
            return {};
        };
        const std::optional<std::uint64_t> next_stream_cursor =
            morv_exchange::checked_add(stream_cursor, area.size);
        if (auto laid = next_stream_cursor
                            ? lay_out_slices.template operator()<Positions::Known>()
                            : lay_out_slices.template operator()<Positions::Checked>();
            !laid) {
            return laid;
        }
        if (notes != nullptr) {
            note_binding(*notes, Carry::SIDE, index, stream_cursor, slices.size(), transfers_begin,
                         transfers.size());
        }
        if (!next_stream_cursor) {
            auto refusal =
                refuse(LayoutRule::StreamEnd, stream_cursor, Error::fixed(stream_overflow));
            refusal.error().binding = index;
            return refusal;
        }
        stream_cursor = *next_stream_cursor;
    }
    return {};
}

} // namespace

std::expected<void, LayoutRefusal> lay_out_inputs(std::span<const Binding> bindings,
                                                  std::span<const BindingArea> areas,
                                                  std::vector<HostSlice>& slices,
                                                  std::vector<HostTransfer>& transfers,
                                                  LayoutBindings* notes) {
    return lay_out_side(bindings, areas, CarryToTile{}, HOST_INPUT_SIZE_OVERFLOW, slices, transfers,
                        notes);
}

std::expected<void, LayoutRefusal> lay_out_outputs(std::span<const Binding> bindings,
                                                   std::span<const BindingArea> areas,
                                                   std::vector<HostSlice>& slices,
                                                   std::vector<HostTransfer>& transfers,
                                                   LayoutBindings* notes) {
    return lay_out_side(bindings, areas, CarryToHost{}, HOST_OUTPUT_SIZE_OVERFLOW, slices,
                        transfers, notes);
}

} // namespace morv_runtime
