// SPDX-License-Identifier: Apache-2.0
#include "checked_result.hpp"
#include "host_layout_steps.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

namespace morv_runtime {
namespace {

using morv_exchange::StaticText;
using morv_package::Binding;
using morv_package::HostSlice;
using morv_package::RegionSlice;

constexpr StaticText BINDING_SIZE_OVERFLOW = "binding size overflow";
constexpr StaticText HOST_PHASE_COUNT_OVERFLOW = "host phase count overflow";
constexpr StaticText HOST_SLICE_OFFSET_OVERFLOW = "host slice offset overflow";
// Graphs beyond what the 32-bit host area supports: a cursor too close to the top of host
// memory to align the next binding's start, a binding whose end passes 64 bits, an area too
// close to the top to round up to a whole page.
constexpr StaticText HOST_BINDING_START_OVERFLOW = "host binding start overflow";
constexpr StaticText HOST_BINDING_END_OVERFLOW = "host binding end overflow";
constexpr StaticText HOST_AREA_END_OVERFLOW = "host area end overflow";

constexpr char HOST_CALL_NAME[] = "graph";
constexpr std::uint32_t HOST_CALL_COMMAND = 0;

// What the builder notes as it goes. Every step below takes a recorder and calls it at the
// place of each check and on the way out of a failure: the rule and its value where the check is
// made, then the slice, binding and side above it. The plain builder's recorder notes nothing: its
// calls are empty and inline, so that builder compiles to the steps alone; a layout that succeeds
// calls only served().
struct RecordNothing {
    // The rule broken, and the value that broke it.
    void rule(LayoutRule /*rule*/, std::uint64_t /*value*/) noexcept {}

    void slice(std::size_t /*index*/, const RegionSlice& /*slice*/) noexcept {}

    void binding(std::size_t /*index*/, const Binding& /*binding*/) noexcept {}

    void side(LayoutSide /*side*/) noexcept {}

    // The transfer that the exchange layer refused.
    void transfer(const HostTransfer& /*transfer*/) noexcept {}

    // Binding `binding` of `side`, whose image starts at `stream_start` in the side's stream, was
    // laid out: it serves the side's host slices before `slices_end` that no earlier binding
    // serves, and its transfers [transfers_begin, transfers_end).
    void served(LayoutSide /*side*/, std::size_t /*binding*/, std::uint64_t /*stream_start*/,
                std::size_t /*slices_end*/, std::size_t /*transfers_begin*/,
                std::size_t /*transfers_end*/) noexcept {}
};

// Notes where and why the builder stopped.
class RecordFault : public RecordNothing {
public:
    void rule(LayoutRule rule, std::uint64_t value) noexcept {
        fault_.rule = rule;
        fault_.value = value;
    }

    void slice(std::size_t index, const RegionSlice& slice) noexcept {
        fault_.slice = index;
        fault_.region_slice = slice;
    }

    void binding(std::size_t index, const Binding& binding) {
        fault_.binding = index;
        fault_.binding_name = binding.name;
    }

    void side(LayoutSide side) noexcept { fault_.side = side; }

    void transfer(const HostTransfer& transfer) noexcept { fault_.transfer = transfer; }

    // The diagnosis of the failure that ended in `error`.
    LayoutDiagnosis diagnosis(Error error) && {
        fault_.error = error;
        // The builder plans a command read and an input slice as the host-to-tile planner does,
        // and confirms an output slice as the tile-to-host planner does; their diagnoses name the
        // same first failure.
        if (const std::optional<HostTransfer> transfer = fault_.transfer) {
            fault_.exchange =
                transfer->direction == HostDirection::ToHost
                    ? morv_exchange::diagnose_tile_to_host(transfer->physical_tile,
                                                           transfer->tile_address,
                                                           transfer->host_offset, transfer->bytes)
                    : morv_exchange::diagnose_host_to_tile(transfer->physical_tile,
                                                           transfer->tile_address,
                                                           transfer->host_offset, transfer->bytes);
        }
        return std::move(fault_);
    }

private:
    LayoutDiagnosis fault_{.error = Error::integer_conversion(),
                           .rule = LayoutRule::SliceEnd,
                           .side = LayoutSide::Shared,
                           .binding = std::nullopt,
                           .binding_name = {},
                           .slice = std::nullopt,
                           .region_slice = std::nullopt,
                           .value = 0,
                           .transfer = std::nullopt,
                           .exchange = std::nullopt};
};

// Notes where and why the builder stopped, and where it put each binding.
class RecordBindings : public RecordFault {
public:
    void served(LayoutSide side, std::size_t binding, std::uint64_t stream_start,
                std::size_t slices_end, std::size_t transfers_begin, std::size_t transfers_end) {
        const bool input = side == LayoutSide::Input;
        (input ? bindings_.input_stream_starts : bindings_.output_stream_starts)
            .push_back(stream_start);
        (input ? bindings_.input_slices : bindings_.output_slices).resize(slices_end, binding);
        std::vector<std::optional<std::size_t>>& transfers =
            input ? bindings_.input_transfers : bindings_.output_transfers;
        // The command reads before the binding's transfers serve no binding.
        transfers.resize(transfers_begin, std::nullopt);
        transfers.resize(transfers_end, binding);
    }

    // `layout`, which the builder made while this recorder noted it, with its bindings.
    HostLayoutWithBindings laid_out(HostLayout layout) && {
        // The command reads after the last binding's transfers serve no binding either.
        bindings_.input_transfers.resize(layout.inputs.size(), std::nullopt);
        bindings_.output_transfers.resize(layout.outputs.size(), std::nullopt);
        return {.layout = std::move(layout), .bindings = std::move(bindings_)};
    }

private:
    LayoutBindings bindings_;
};

template <typename Record>
std::unexpected<Error> refuse(Record& record, LayoutRule rule, std::uint64_t value, Error error) {
    record.rule(rule, value);
    return std::unexpected(error);
}

template <typename Record>
std::expected<std::uint64_t, Error> binding_size_at(const Binding& binding, Record& record) {
    std::uint64_t size = 0;
    // A span, whose length the loop reads once, where the vector's would be divided out again on
    // every pass.
    const std::span<const RegionSlice> slices = binding.slices;
    for (std::size_t index = 0; index < slices.size(); ++index) {
        const RegionSlice& slice = slices[index];
        const std::optional<std::uint64_t> end =
            morv_exchange::checked_add(slice.file_offset, slice.size);
        if (!end) {
            record.slice(index, slice);
            return refuse(record, LayoutRule::SliceEnd, slice.file_offset,
                          Error::fixed(BINDING_SIZE_OVERFLOW));
        }
        size = std::max(size, *end);
    }
    return size;
}

// A binding's area in host memory: `size` bytes (its binding size) from `base` up to `end`.
struct BindingArea {
    std::uint32_t base;
    std::uint64_t size;
    std::uint32_t end;
};

// a + b, or the largest count when the sum does not fit: for sizing lists, where a count that
// large is capped before it is used.
std::size_t saturating_add(std::size_t a, std::size_t b) noexcept {
    return morv_exchange::checked_add(a, b).value_or(std::numeric_limits<std::size_t>::max());
}

// The area of `binding` when the previous area ended at `cursor`.
template <typename Record>
std::expected<BindingArea, Error> binding_area(std::uint32_t cursor, const Binding& binding,
                                               Record& record) {
    const std::optional<std::uint32_t> base = align_up(cursor, HOST_BINDING_ALIGNMENT);
    if (!base) {
        return refuse(record, LayoutRule::BindingStart, cursor,
                      Error::fixed(HOST_BINDING_START_OVERFLOW));
    }
    const auto size = binding_size_at(binding, record);
    if (!size) {
        return std::unexpected(size.error());
    }
    const std::optional<std::uint64_t> end =
        morv_exchange::checked_add(std::uint64_t{*base}, *size);
    if (!end) {
        return refuse(record, LayoutRule::BindingEnd, *size,
                      Error::fixed(HOST_BINDING_END_OVERFLOW));
    }
    const std::optional<std::uint32_t> narrowed_end =
        morv_exchange::checked_narrow<std::uint32_t>(*end);
    if (!narrowed_end) {
        return refuse(record, LayoutRule::AreaEnd, *end, Error::integer_conversion());
    }
    return BindingArea{.base = *base, .size = *size, .end = *narrowed_end};
}

// Input data moves in the planned packets themselves: one ToTile transfer per chunk. The layout
// keeps where each chunk lies, not its header, so the chunks are planned without headers wherever
// the exchange layer can. Every slice is planned into the one list that the side keeps, so
// planning allocates only when a slice needs more room than any before it.
class CarryToTile {
public:
    static constexpr HostDirection DIRECTION = HostDirection::ToTile;
    static constexpr LayoutSide SIDE = LayoutSide::Input;

    std::expected<void, Error> operator()(std::uint16_t tile, std::uint32_t tile_address,
                                          std::uint32_t host_offset, std::uint32_t bytes,
                                          std::vector<HostTransfer>& transfers) {
        if (const auto planned = morv_exchange::plan_host_to_tile_ranges_into(
                chunks_, tile, tile_address, host_offset, bytes);
            !planned) {
            return std::unexpected(Error::exchange(planned.error()));
        }
        for (const morv_exchange::HostChunkRange& chunk : chunks_) {
            transfers.push_back({.direction = HostDirection::ToTile,
                                 .physical_tile = tile,
                                 .tile_address = chunk.tile_address,
                                 .host_offset = chunk.host_offset,
                                 .bytes = chunk.bytes});
        }
        return {};
    }

private:
    std::vector<morv_exchange::HostChunkRange> chunks_;
};

// Output data moves as one ToHost transfer per slice; the exchange layer only confirms that the
// slice plans, in constant time, so its packets are neither listed nor counted.
struct CarryToHost {
    static constexpr HostDirection DIRECTION = HostDirection::ToHost;
    static constexpr LayoutSide SIDE = LayoutSide::Output;

    std::expected<void, Error> operator()(std::uint16_t tile, std::uint32_t tile_address,
                                          std::uint32_t host_offset, std::uint32_t bytes,
                                          std::vector<HostTransfer>& transfers) const {
        if (const auto plans =
                morv_exchange::check_tile_to_host(tile, tile_address, host_offset, bytes);
            !plans) {
            return std::unexpected(Error::exchange(plans.error()));
        }
        transfers.push_back({.direction = HostDirection::ToHost,
                             .physical_tile = tile,
                             .tile_address = tile_address,
                             .host_offset = host_offset,
                             .bytes = bytes});
        return {};
    }
};

// The bytes of the piece at the start of a run at `host_offset` with `size` bytes left: the rest
// of the run when it ends in this page (and is then below the page's rest, so it fits in 32 bits),
// else the rest of the page.
constexpr std::uint32_t piece_bytes(std::uint32_t host_offset, std::uint64_t size,
                                    std::uint32_t page_bytes) noexcept {
    const std::uint32_t page_rest = page_bytes - (host_offset % page_bytes);
    return size < page_rest ? static_cast<std::uint32_t>(size) : page_rest;
}

constexpr HostSlice piece(std::uint32_t host_offset, std::uint64_t file_offset, std::uint32_t bytes,
                          std::uint32_t page_bytes) noexcept {
    return {.page = host_offset / page_bytes,
            .page_offset = host_offset % page_bytes,
            .file_offset = file_offset,
            .size = bytes};
}

// append_host_slices, noting the rule that a piece breaks: the end of a piece past 32 bits of host
// offset or past 64 bits of stream, with the run's size as the value.
template <typename Record>
std::expected<void, Error> cut_host_slices(std::vector<HostSlice>& slices,
                                           std::uint32_t host_offset, std::uint64_t file_offset,
                                           std::uint64_t size, std::uint32_t page_bytes,
                                           Record& record) {
    // A run whose end fits both ways breaks no rule at any piece, and is cut without the checks.
    if (size <= std::numeric_limits<std::uint32_t>::max() - host_offset
        && size <= std::numeric_limits<std::uint64_t>::max() - file_offset) {
        while (size != 0) {
            const std::uint32_t count = piece_bytes(host_offset, size, page_bytes);
            slices.push_back(piece(host_offset, file_offset, count, page_bytes));
            host_offset += count; // neither sum passes the run's end, which fits
            file_offset += count;
            size -= count;
        }
        return {};
    }
    const std::uint64_t run_bytes = size;
    while (size != 0) {
        const std::uint32_t count = piece_bytes(host_offset, size, page_bytes);
        slices.push_back(piece(host_offset, file_offset, count, page_bytes));
        // Offsets just past every piece, the last one included, must fit.
        const std::optional<std::uint32_t> next_host_offset =
            morv_exchange::checked_add(host_offset, count);
        if (!next_host_offset) {
            return refuse(record, LayoutRule::HostSliceEnd, run_bytes,
                          Error::fixed(HOST_SLICE_OFFSET_OVERFLOW));
        }
        const std::optional<std::uint64_t> next_file_offset =
            morv_exchange::checked_add(file_offset, std::uint64_t{count});
        if (!next_file_offset) {
            return refuse(record, LayoutRule::HostSliceStreamEnd, run_bytes,
                          Error::fixed(HOST_FILE_OFFSET_OVERFLOW));
        }
        host_offset = *next_host_offset;
        file_offset = *next_file_offset;
        size -= count;
    }
    return {};
}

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

// Cuts one slice of a binding whose area begins at `page_base` and whose image begins at stream
// position `stream_cursor` into host slices, and appends the transfers that `carry` gives it. The
// checks work on plain optional values, and an error is made only where a rule is broken: the
// loop over slices keeps its values in registers.
template <Positions positions, typename Carry, typename Record>
std::expected<void, Error> lay_out_slice(const RegionSlice& slice, std::uint32_t page_base,
                                         std::uint64_t stream_cursor, Carry& carry,
                                         std::vector<HostSlice>& slices,
                                         std::vector<HostTransfer>& transfers, Record& record) {
    // A start past 64 bits is as far out of the 32-bit host range as one that does not narrow.
    const std::optional<std::uint64_t> start =
        position_sum<positions>(std::uint64_t{page_base}, slice.file_offset);
    const std::optional<std::uint32_t> host_offset =
        start ? position_narrow<positions>(*start) : std::nullopt;
    if (!host_offset) {
        return refuse(record, LayoutRule::SliceStart, slice.file_offset,
                      Error::integer_conversion());
    }
    const std::optional<std::uint64_t> stream_offset =
        position_sum<positions>(stream_cursor, slice.file_offset);
    if (!stream_offset) {
        return refuse(record, LayoutRule::StreamPosition, slice.file_offset,
                      Error::fixed(HOST_FILE_OFFSET_OVERFLOW));
    }
    if (auto appended = cut_host_slices(slices, *host_offset, *stream_offset, slice.size,
                                        morv_exchange::HOST_PAGE_BYTES, record);
        !appended) {
        return appended;
    }
    // The tile before the size: a slice with both wrong reports its tile.
    const std::optional<std::uint16_t> tile =
        morv_exchange::checked_narrow<std::uint16_t>(slice.tile);
    if (!tile) {
        return refuse(record, LayoutRule::Tile, slice.tile, Error::integer_conversion());
    }
    const std::optional<std::uint32_t> bytes = position_narrow<positions>(slice.size);
    if (!bytes) {
        return refuse(record, LayoutRule::Size, slice.size, Error::integer_conversion());
    }
    auto carried = carry(*tile, slice.tile_address, *host_offset, *bytes, transfers);
    if (!carried) {
        record.transfer(HostTransfer{.direction = Carry::DIRECTION,
                                     .physical_tile = *tile,
                                     .tile_address = slice.tile_address,
                                     .host_offset = *host_offset,
                                     .bytes = *bytes});
        return refuse(record, LayoutRule::Transfer, *bytes, carried.error());
    }
    return carried;
}

// Lays one side's bindings out from HOST_DATA_START, in list order, appending their host slices
// and their transfers. `stream_overflow` names the side's stream in the error of a stream
// position past 64 bits. Flattened so that the work on each slice, cutting it at page boundaries
// (by a constant page size) and appending to the lists included, is inlined into this loop: a
// tenth of the layout's time otherwise. Kept out of the caller, one function per side, which the
// input side's loop runs measurably faster as.
template <typename Carry, typename Record>
[[gnu::flatten, gnu::noinline]] std::expected<void, Error>
lay_out_side(std::span<const Binding> bindings, std::span<const BindingArea> areas, Carry carry,
             StaticText stream_overflow, std::vector<HostSlice>& slices,
             std::vector<HostTransfer>& transfers, Record& record) {
    std::uint64_t stream_cursor = 0;
    for (std::size_t index = 0; index < bindings.size(); ++index) {
        const Binding& binding = bindings[index];
        const BindingArea& area = areas[index];
        const std::size_t transfers_begin = transfers.size();
        auto lay_out_slices = [&]<Positions positions>() -> std::expected<void, Error> {
            const std::span<const RegionSlice> region_slices = binding.slices;
            for (std::size_t slice = 0; slice < region_slices.size(); ++slice) {
                if (auto laid =
                        lay_out_slice<positions>(region_slices[slice], area.base, stream_cursor,
                                                 carry, slices, transfers, record);
                    !laid) {
                    record.slice(slice, region_slices[slice]);
                    record.binding(index, binding);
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
        record.served(Carry::SIDE, index, stream_cursor, slices.size(), transfers_begin,
                      transfers.size());
        if (!next_stream_cursor) {
            record.binding(index, binding);
            return refuse(record, LayoutRule::StreamEnd, stream_cursor,
                          Error::fixed(stream_overflow));
        }
        stream_cursor = *next_stream_cursor;
    }
    return {};
}

// What laying out one side needs to know before it starts: where its area ends, each binding's
// area, and how many slices it lays out.
struct SideExtent {
    std::uint32_t end;
    std::vector<BindingArea> areas;
    // The slices of all its bindings.
    std::size_t region_slices;
};

// The extent of `bindings` when their areas are packed from `start`, each at the next multiple of
// HOST_BINDING_ALIGNMENT. `keep_areas` says whether to list the areas, which laying the side out
// then takes as they are rather than walking every slice again. Flattened, as lay_out_side is, so
// that the walk and the list's push_back are one loop.
template <typename Record>
[[gnu::flatten]] std::expected<SideExtent, Error> side_extent(std::span<const Binding> bindings,
                                                              std::uint32_t start, bool keep_areas,
                                                              Record& record) {
    SideExtent extent{.end = start, .areas = {}, .region_slices = 0};
    if (keep_areas) {
        extent.areas.reserve(bindings.size());
    }
    for (std::size_t index = 0; index < bindings.size(); ++index) {
        const Binding& binding = bindings[index];
        const auto area = binding_area(extent.end, binding, record);
        if (!area) {
            record.binding(index, binding);
            return std::unexpected(area.error());
        }
        extent.end = area->end;
        // Cannot wrap: every counted slice is held in memory.
        extent.region_slices += binding.slices.size();
        if (keep_areas) {
            extent.areas.push_back(*area);
        }
    }
    return extent;
}

// The room to reserve for the host slices of a side of `extent`. Slices that do not
// overlap cross at most one page boundary per page of the area between them, so they are cut into
// at most one host slice each plus one per page; overlapping slices may be cut into more, and a
// list for them grows as it fills. The room is reserved, not written: what a graph leaves unused
// costs no memory that it touches.
std::size_t host_slice_room(const SideExtent& extent) noexcept {
    return saturating_add(extent.region_slices,
                          std::size_t{extent.end / morv_exchange::HOST_PAGE_BYTES} + 1);
}

// The protocol record of a non-empty layout: data pages 0 to command_page - 1, then the command
// page, which is attached first.
morv_package::HostExchange host_exchange(std::uint32_t command_page, std::uint32_t phases,
                                         std::vector<HostSlice> input_slices,
                                         std::vector<HostSlice> output_slices) {
    const std::size_t page_count = std::size_t{command_page} + 1;
    std::vector<morv_package::HostPage> pages;
    pages.reserve(page_count);
    for (std::uint32_t index = 0; index <= command_page; ++index) {
        pages.push_back({.index = index, .size = morv_exchange::HOST_PAGE_BYTES});
    }
    std::vector<std::uint32_t> attach_order;
    attach_order.reserve(page_count);
    attach_order.push_back(command_page);
    for (std::uint32_t index = 0; index < command_page; ++index) {
        attach_order.push_back(index);
    }
    std::vector<morv_package::HostCall> calls;
    calls.push_back({.name = HOST_CALL_NAME,
                     .command = HOST_CALL_COMMAND,
                     .phases = phases,
                     .inputs = std::move(input_slices),
                     .outputs = std::move(output_slices)});
    return {.startup_mark = HOST_STARTUP_MARK,
            .command_page = command_page,
            .command_offset = 0,
            .pages = std::move(pages),
            .attach_order = std::move(attach_order),
            .calls = std::move(calls)};
}

} // namespace

std::expected<std::uint64_t, Error> binding_size(const Binding& binding) noexcept {
    RecordNothing nothing;
    return binding_size_at(binding, nothing);
}

std::expected<std::uint32_t, Error> host_bindings_end(std::span<const Binding> bindings,
                                                      std::uint32_t start) noexcept {
    RecordNothing nothing;
    const auto extent = side_extent(bindings, start, false, nothing);
    if (!extent) {
        return std::unexpected(extent.error());
    }
    return extent->end;
}

std::expected<std::uint32_t, Error> host_phase_count(std::size_t inputs,
                                                     std::size_t outputs) noexcept {
    const auto with_inputs = checked_sum(std::size_t{1}, inputs, HOST_PHASE_COUNT_OVERFLOW);
    if (!with_inputs) {
        return std::unexpected(with_inputs.error());
    }
    const auto host_phases = checked_sum(*with_inputs, outputs, HOST_PHASE_COUNT_OVERFLOW);
    if (!host_phases) {
        return std::unexpected(host_phases.error());
    }
    return narrow<std::uint32_t>(*host_phases);
}

std::expected<void, Error> append_host_slices(std::vector<HostSlice>& slices,
                                              std::uint32_t host_offset, std::uint64_t file_offset,
                                              std::uint64_t size, std::uint32_t page_bytes) {
    RecordNothing nothing;
    return cut_host_slices(slices, host_offset, file_offset, size, page_bytes, nothing);
}

namespace {

// The builder itself: the layout of `graph`, or the first failure, noted by `record`.
template <typename Record>
std::expected<HostLayout, Error> lay_out(const ExecutableGraph& graph, Record& record) {
    if (graph.host_inputs.empty() && graph.host_outputs.empty()) {
        return HostLayout{.inputs = {}, .outputs = {}, .protocol = {}};
    }
    const auto input_extent = side_extent(graph.host_inputs, HOST_DATA_START, true, record);
    if (!input_extent) {
        record.side(LayoutSide::Input);
        return std::unexpected(input_extent.error());
    }
    const auto output_extent = side_extent(graph.host_outputs, HOST_DATA_START, true, record);
    if (!output_extent) {
        record.side(LayoutSide::Output);
        return std::unexpected(output_extent.error());
    }
    // The input and output areas share the data pages, which cover the larger one and at least
    // one page.
    const std::uint32_t area_end =
        std::max({input_extent->end, output_extent->end, morv_exchange::HOST_PAGE_BYTES});
    const std::optional<std::uint32_t> data_end =
        align_up(area_end, morv_exchange::HOST_PAGE_BYTES);
    if (!data_end) {
        record.side(LayoutSide::Shared);
        return refuse(record, LayoutRule::DataEnd, area_end, Error::fixed(HOST_AREA_END_OVERFLOW));
    }
    // The command page follows the last data page, so its host offset is the end of the data
    // pages, a whole number of pages that fits in 32 bits.
    const std::uint32_t command_page = *data_end / morv_exchange::HOST_PAGE_BYTES;
    const std::uint32_t command_host_offset = *data_end;
    // The command word travels in one short packet, which cannot name a host offset from
    // 0x20000000 up: a layout whose command page lies that high could never be run.
    const HostTransfer command_read = command_read_transfer(command_host_offset);
    if (const auto confirmed = morv_exchange::count_host_to_tile_chunks(
            command_read.physical_tile, command_read.tile_address, command_read.host_offset,
            command_read.bytes);
        !confirmed) {
        record.side(LayoutSide::Shared);
        record.transfer(command_read);
        return refuse(record, LayoutRule::CommandPage, command_host_offset,
                      Error::exchange(confirmed.error()));
    }

    std::vector<HostSlice> input_slices;
    input_slices.reserve(host_slice_room(*input_extent));
    std::vector<HostTransfer> inputs;
    if (!graph.host_inputs.empty()) {
        inputs.push_back(command_read);
    }
    if (auto laid = lay_out_side(graph.host_inputs, input_extent->areas, CarryToTile{},
                                 HOST_INPUT_SIZE_OVERFLOW, input_slices, inputs, record);
        !laid) {
        record.side(LayoutSide::Input);
        return std::unexpected(laid.error());
    }
    if (!graph.schedule.phases.empty()) {
        inputs.push_back(command_read);
    }

    std::vector<HostSlice> output_slices;
    output_slices.reserve(host_slice_room(*output_extent));
    std::vector<HostTransfer> outputs;
    if (!graph.host_outputs.empty()) {
        outputs.reserve(1 + output_extent->region_slices);
        outputs.push_back(command_read);
    }
    if (auto laid = lay_out_side(graph.host_outputs, output_extent->areas, CarryToHost{},
                                 HOST_OUTPUT_SIZE_OVERFLOW, output_slices, outputs, record);
        !laid) {
        record.side(LayoutSide::Output);
        return std::unexpected(laid.error());
    }

    const auto phases = host_phase_count(inputs.size(), outputs.size());
    if (!phases) {
        record.side(LayoutSide::Shared);
        return refuse(record, LayoutRule::PhaseCount, saturating_add(inputs.size(), outputs.size()),
                      phases.error());
    }
    return HostLayout{
        .inputs = std::move(inputs),
        .outputs = std::move(outputs),
        .protocol =
            host_exchange(command_page, *phases, std::move(input_slices), std::move(output_slices)),
    };
}

} // namespace

std::expected<HostLayout, Error> build_host_layout(const ExecutableGraph& graph) {
    RecordNothing nothing;
    return lay_out(graph, nothing);
}

std::expected<HostLayout, LayoutDiagnosis> lay_out_host(const ExecutableGraph& graph) {
    RecordFault record;
    auto layout = lay_out(graph, record);
    if (!layout) {
        return std::unexpected(std::move(record).diagnosis(layout.error()));
    }
    return std::move(*layout);
}

std::expected<HostLayoutWithBindings, LayoutDiagnosis>
lay_out_host_with_bindings(const ExecutableGraph& graph) {
    RecordBindings record;
    auto layout = lay_out(graph, record);
    if (!layout) {
        return std::unexpected(std::move(record).diagnosis(layout.error()));
    }
    return std::move(record).laid_out(std::move(*layout));
}

std::optional<LayoutDiagnosis> diagnose_host_layout(const ExecutableGraph& graph) {
    auto layout = lay_out_host(graph);
    if (layout) {
        return std::nullopt;
    }
    return std::move(layout.error());
}

} // namespace morv_runtime
