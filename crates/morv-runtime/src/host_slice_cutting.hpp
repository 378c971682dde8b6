// SPDX-License-Identifier: Apache-2.0
#pragma once

// Cutting a run of host bytes into host slices at page boundaries: the one body behind
// append_host_slices and the cutting of every slice that the builder lays out, kept in a header so
// that the builder's loop over slices inlines it.

#include "host_layout_steps.hpp"
#include "layout_refusal.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/package/host_exchange.hpp>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <vector>

namespace morv_runtime {

inline constexpr morv_exchange::StaticText HOST_SLICE_OFFSET_OVERFLOW =
    "host slice offset overflow";

// The bytes of the piece at the start of a run at `host_offset` with `size` bytes left: the rest
// of the run when it ends in this page (and is then below the page's rest, so it fits in 32 bits),
// else the rest of the page.
constexpr std::uint32_t piece_bytes(std::uint32_t host_offset, std::uint64_t size,
                                    std::uint32_t page_bytes) noexcept {
    const std::uint32_t page_rest = page_bytes - (host_offset % page_bytes);
    return size < page_rest ? static_cast<std::uint32_t>(size) : page_rest;
}

constexpr morv_package::HostSlice piece(std::uint32_t host_offset, std::uint64_t file_offset,
                                        std::uint32_t bytes, std::uint32_t page_bytes) noexcept {
    return {.page = host_offset / page_bytes,
            .page_offset = host_offset % page_bytes,
            .file_offset = file_offset,
            .size = bytes};
}

// The pieces of a run whose end fits both ways, which break no rule: cut without the checks. The
// builder calls it directly where it knows that a slice's end fits.
inline void cut_fitting_host_slices(std::vector<morv_package::HostSlice>& slices,
                                    std::uint32_t host_offset, std::uint64_t file_offset,
                                    std::uint64_t size, std::uint32_t page_bytes) {
    // Most runs end in the page they start in: one piece, without the loop.
    if (const std::uint32_t page_offset = host_offset % page_bytes;
        size != 0 && size <= page_bytes - page_offset) {
        slices.push_back({.page = host_offset / page_bytes,
                          .page_offset = page_offset,
                          .file_offset = file_offset,
                          .size = size});
        return;
    }
    while (size != 0) {
        const std::uint32_t count = piece_bytes(host_offset, size, page_bytes);
        slices.push_back(piece(host_offset, file_offset, count, page_bytes));
        host_offset += count; // neither sum passes the run's end, which fits
        file_offset += count;
        size -= count;
    }
}

// append_host_slices, refusing the rule that a piece breaks: the end of a piece past 32 bits of
// host offset or past 64 bits of stream, with the run's size as the value.
inline std::expected<void, LayoutRefusal>
cut_host_slices(std::vector<morv_package::HostSlice>& slices, std::uint32_t host_offset,
                std::uint64_t file_offset, std::uint64_t size, std::uint32_t page_bytes) {
    if (size <= std::numeric_limits<std::uint32_t>::max() - host_offset
        && size <= std::numeric_limits<std::uint64_t>::max() - file_offset) {
        cut_fitting_host_slices(slices, host_offset, file_offset, size, page_bytes);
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
            return refuse(LayoutRule::HostSliceEnd, run_bytes,
                          Error::fixed(HOST_SLICE_OFFSET_OVERFLOW));
        }
        const std::optional<std::uint64_t> next_file_offset =
            morv_exchange::checked_add(file_offset, std::uint64_t{count});
        if (!next_file_offset) {
            return refuse(LayoutRule::HostSliceStreamEnd, run_bytes,
                          Error::fixed(HOST_FILE_OFFSET_OVERFLOW));
        }
        host_offset = *next_host_offset;
        file_offset = *next_file_offset;
        size -= count;
    }
    return {};
}

} // namespace morv_runtime
