// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The host's side of the exchange: where each host binding lies in its stream, how much host
/// memory a layout needs, and moving the streams into and out of host memory through the host
/// call's slices.
///
/// The input stream is the byte image of every host input binding, back to back in binding order,
/// each exactly its binding size long; the output stream likewise for the host output bindings. A
/// host slice's file_offset is its place in its stream. Host memory is the layout's pages one after
/// another: page p holds host offsets p × 4096 to p × 4096 + 4095, and the command page is the
/// last.

#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace morv_runtime {

/// Where one binding's byte image lies in its stream.
struct StreamRange {
    /// Where the byte image starts in the stream.
    std::uint64_t offset;
    /// The binding size: the largest end of the binding's slices.
    std::uint64_t size;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const StreamRange&, const StreamRange&) = default;
};

/// Debug form, e.g. `StreamRange{offset 0xDC, size 4200}`.
std::ostream& operator<<(std::ostream& out, const StreamRange& range);

/// Each host input binding's range in the input stream, in binding order. "binding size overflow"
/// for a binding whose slices end past 64 bits, "host input size overflow" for a stream that does.
[[nodiscard]] std::expected<std::vector<StreamRange>, Error>
input_stream_ranges(const ExecutableGraph& graph);

/// Each host output binding's range in the output stream, in binding order; as above, with "host
/// output size overflow".
[[nodiscard]] std::expected<std::vector<StreamRange>, Error>
output_stream_ranges(const ExecutableGraph& graph);

/// Where `slice` begins in host memory: page × 4096 + page_offset; no value when the sum passes
/// 64 bits, which only a page_offset far past its page can make it do. Every slice of a layout that
/// build_host_layout makes, and every slice that write_host_inputs and read_host_outputs accept,
/// has a value.
[[nodiscard]] constexpr std::optional<std::uint64_t>
host_slice_offset(const morv_package::HostSlice& slice) noexcept {
    // A 32-bit page index times 4096 stays below 2^44.
    constexpr std::uint64_t page_bytes = morv_exchange::HOST_PAGE_BYTES;
    static_assert(std::numeric_limits<std::uint32_t>::max()
                  < std::numeric_limits<std::uint64_t>::max() / page_bytes);
    return morv_exchange::checked_add(std::uint64_t{slice.page} * page_bytes, slice.page_offset);
}

/// The bytes of host memory that the protocol's pages cover: (command_page + 1) × 4096, through
/// the command page. A protocol without pages, the one of a graph that exchanges nothing with the
/// host, has no command page either and needs none: 0.
[[nodiscard]] std::uint64_t host_memory_size(const morv_package::HostExchange& protocol) noexcept;

/// The length of the host call's input stream: the largest end of its input slices, 0 without
/// any, as its bindings' sizes add up to in every layout that build_host_layout makes. Fails when
/// the protocol has no call or more than one, or a slice ends past 64 bits ("host file offset
/// overflow").
[[nodiscard]] std::expected<std::uint64_t, Error>
input_stream_size(const morv_package::HostExchange& protocol);

/// Likewise for the host call's output stream and output slices.
[[nodiscard]] std::expected<std::uint64_t, Error>
output_stream_size(const morv_package::HostExchange& protocol);

/// The checks of write_host_inputs that do not need the bytes, in its order, on an input stream
/// of `input_stream_bytes` and host memory of `host_memory_bytes`: everything but the overlap of
/// the two. A protocol that passes places every input slice within both.
[[nodiscard]] std::expected<void, Error>
check_host_inputs(const morv_package::HostExchange& protocol, std::uint64_t input_stream_bytes,
                  std::uint64_t host_memory_bytes);

/// Likewise the checks of read_host_outputs, on host memory of `host_memory_bytes` and an output
/// stream of `output_stream_bytes`.
[[nodiscard]] std::expected<void, Error>
check_host_outputs(const morv_package::HostExchange& protocol, std::uint64_t host_memory_bytes,
                   std::uint64_t output_stream_bytes);

/// Writes the input stream into host memory through the host call's input slices, and the host's
/// command word at the command page's command_offset, least significant byte first (little-endian)
/// whatever the host's own byte order. Bytes that no slice names are left as they are.
///
/// Checks everything before the first byte is written and writes nothing on an error, in this
/// order: the protocol has exactly one call; its pages are pages 0 to the command page, 4096 bytes
/// each, in order; the command word lies within the command page; host memory is exactly
/// host_memory_size(protocol) bytes; every input slice, in order, lies in a data page (not the
/// command page) and ends within it, and ends within 64 bits of stream; the stream is exactly
/// input_stream_size(protocol) bytes; the stream and host memory do not overlap.
[[nodiscard]] std::expected<void, Error>
write_host_inputs(const morv_package::HostExchange& protocol,
                  std::span<const std::byte> input_stream, std::uint32_t command_word,
                  std::span<std::byte> host_memory);

/// Reads the output stream out of host memory through the host call's output slices. Bytes of the
/// stream that no slice covers are left as they are.
///
/// Checks as write_host_inputs does, with the output slices and output_stream_size(protocol), and
/// without the command word, which it does not read; writes nothing on an error.
[[nodiscard]] std::expected<void, Error>
read_host_outputs(const morv_package::HostExchange& protocol,
                  std::span<const std::byte> host_memory, std::span<std::byte> output_stream);

} // namespace morv_runtime
