#pragma once

// The host layout builder and its records. Internal to the runtime: shared by the module's
// sources, its tests and its in-repo tools through the morv::runtime_internal target, and never
// installed.

#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_transfer_kinds.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

namespace morv_runtime {

// Both the input area and the output area begin here; bytes 0 to 63 of page 0 hold no binding.
inline constexpr std::uint32_t HOST_DATA_START = 64;
// Every binding's area begins at a multiple of this.
inline constexpr std::uint32_t HOST_BINDING_ALIGNMENT = 64;
// Where a command read lands the host's command word in tile memory, and the word's size.
inline constexpr std::uint32_t COMMAND_WORD_ADDRESS = morv_exchange::HOST_EXCHANGE_WINDOW_BASE;
inline constexpr std::uint32_t COMMAND_WORD_BYTES = 4;
// The protocol's fixed marker value.
inline constexpr std::uint32_t HOST_STARTUP_MARK = 23;

// One movement of bytes between one tile's memory and host memory.
struct HostTransfer {
    HostDirection direction;
    std::uint16_t physical_tile;
    // Address in the tile's memory of the first byte moved.
    std::uint32_t tile_address;
    // Offset in host memory of the first byte moved.
    std::uint32_t host_offset;
    std::uint32_t bytes;

    friend constexpr bool operator==(const HostTransfer&, const HostTransfer&) = default;
};

std::ostream& operator<<(std::ostream& out, const HostTransfer& transfer);

// Where a graph's host bindings live in host memory and the transfers that move them.
struct HostLayout {
    // A command read when there are host inputs, one ToTile transfer per planned packet of every
    // input slice, then a further command read when the schedule has phases.
    std::vector<HostTransfer> inputs;
    // A command read when there are host outputs, then one ToHost transfer per output slice.
    std::vector<HostTransfer> outputs;
    morv_package::HostExchange protocol;

    friend bool operator==(const HostLayout&, const HostLayout&) = default;
};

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

// The tile fetching the host's command word from `host_offset`.
[[nodiscard]] constexpr HostTransfer command_read_transfer(std::uint32_t host_offset) noexcept {
    return {.direction = HostDirection::CommandRead,
            .physical_tile = 0,
            .tile_address = COMMAND_WORD_ADDRESS,
            .host_offset = host_offset,
            .bytes = COMMAND_WORD_BYTES};
}

// Lays the graph's host inputs and host outputs out in host pages behind a command page, cuts
// them into page-sized host slices and plans the transfers that carry them.
[[nodiscard]] std::expected<HostLayout, Error> build_host_layout(const ExecutableGraph& graph);

} // namespace morv_runtime
