// SPDX-License-Identifier: Apache-2.0
#pragma once

// The steps of the host layout builder, declared apart so that each can be tested on its own, and
// the messages that it shares with the host streams.

#include <morv/exchange/checked.hpp>
#include <morv/exchange/error.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace morv_runtime {

// A stream position past 64 bits: on the input side, on the output side, after a host slice.
inline constexpr morv_exchange::StaticText HOST_INPUT_SIZE_OVERFLOW = "host input size overflow";
inline constexpr morv_exchange::StaticText HOST_OUTPUT_SIZE_OVERFLOW = "host output size overflow";
inline constexpr morv_exchange::StaticText HOST_FILE_OFFSET_OVERFLOW = "host file offset overflow";

// value rounded up to a multiple of alignment, a power of two; no value when value + alignment
// does not fit in 32 bits, which is the headroom that the layout keeps below the top of host
// memory.
[[nodiscard]] constexpr std::optional<std::uint32_t> align_up(std::uint32_t value,
                                                              std::uint32_t alignment) noexcept {
    const std::optional<std::uint32_t> sum = morv_exchange::checked_add(value, alignment);
    if (!sum) {
        return std::nullopt;
    }
    return (*sum - 1) & ~(alignment - 1); // sum >= alignment >= 1
}

// The length of a binding's byte image: the largest end of its slices, 0 without slices.
[[nodiscard]] std::expected<std::uint64_t, Error>
binding_size(const morv_package::Binding& binding) noexcept;

// The host offset just past the last of `bindings` when their areas are packed from `start`,
// each at the next multiple of HOST_BINDING_ALIGNMENT.
[[nodiscard]] std::expected<std::uint32_t, Error>
host_bindings_end(std::span<const morv_package::Binding> bindings, std::uint32_t start) noexcept;

// The host call's phase count: one more than the number of transfers, `inputs` of them on the
// input side and `outputs` on the output side. "host phase count overflow" when a sum passes the
// size type, the integer-conversion error when the count does not fit in 32 bits.
[[nodiscard]] std::expected<std::uint32_t, Error> host_phase_count(std::size_t inputs,
                                                                   std::size_t outputs) noexcept;

// Appends the run of `size` bytes at `host_offset` (stream position `file_offset`) to `slices`,
// cut at every multiple of `page_bytes`, which is not 0. On an error the pieces appended so far
// stay in `slices`.
[[nodiscard]] std::expected<void, Error>
append_host_slices(std::vector<morv_package::HostSlice>& slices, std::uint32_t host_offset,
                   std::uint64_t file_offset, std::uint64_t size, std::uint32_t page_bytes);

} // namespace morv_runtime
