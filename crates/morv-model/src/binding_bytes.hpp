// SPDX-License-Identifier: Apache-2.0
#pragma once

// The bytes of the bindings' slices: placed on their tiles from a stream, and compared with the
// stream where they should have arrived.

#include "byte_compare.hpp"
#include "paged_bytes.hpp"

#include <morv/model/verify.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_memory.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace morv_model {

// The bytes of a stream whose bindings lie at `ranges`.
[[nodiscard]] inline std::uint64_t
stream_bytes(std::span<const morv_runtime::StreamRange> ranges) noexcept {
    return ranges.empty() ? 0 : ranges.back().offset + ranges.back().size;
}

// Writes every slice's stream bytes, or their complement, into its tile's memory.
[[nodiscard]] std::expected<void, morv_runtime::Error>
place_slices(std::unordered_map<std::uint16_t, PagedBytes>& tiles,
             std::span<const morv_package::Binding> bindings,
             std::span<const morv_runtime::StreamRange> ranges, const PagedBytes& stream,
             bool complemented);

// Compares every binding's slices with the stream: `found(range, slice)` says where what arrived
// of that slice lies, as the memory and the address of its first byte.
template <typename Found>
[[nodiscard]] std::vector<BindingCheck>
check_bindings(std::span<const morv_package::Binding> bindings,
               std::span<const morv_runtime::StreamRange> ranges, const PagedBytes& expected,
               Found found, std::uint64_t& bytes_checked) {
    std::vector<BindingCheck> checks;
    checks.reserve(bindings.size());
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        BindingCheck check{.binding = binding, .bytes = 0, .first_mismatch = std::nullopt};
        const std::vector<morv_package::RegionSlice>& slices = bindings[binding].slices;
        for (std::size_t index = 0; index < slices.size(); ++index) {
            const morv_package::RegionSlice& slice = slices[index];
            check.bytes += slice.size;
            if (check.first_mismatch) {
                continue; // only the first is told
            }
            const std::uint64_t want_at = ranges[binding].offset + slice.file_offset;
            const auto [memory, found_at] = found(ranges[binding], slice);
            const std::uint64_t differ =
                first_difference(expected, want_at, *memory, found_at, slice.size);
            if (differ != slice.size) {
                check.first_mismatch = ByteMismatch{
                    .binding = binding,
                    .slice = index,
                    .tile = slice.tile,
                    .address = slice.tile_address + differ,
                    .expected = std::to_integer<std::uint8_t>(expected.at(want_at + differ)),
                    .found = std::to_integer<std::uint8_t>(memory->at(found_at + differ))};
            }
        }
        bytes_checked += check.bytes;
        checks.push_back(check);
    }
    return checks;
}

} // namespace morv_model
