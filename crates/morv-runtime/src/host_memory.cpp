// SPDX-License-Identifier: Apache-2.0
#include "checked_result.hpp"
#include "host_layout_steps.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace morv_runtime {
namespace {

using morv_exchange::StaticText;
using morv_package::Binding;
using morv_package::HostCall;
using morv_package::HostExchange;
using morv_package::HostSlice;

constexpr std::uint64_t PAGE_BYTES = morv_exchange::HOST_PAGE_BYTES;

constexpr StaticText NO_HOST_CALL = "host exchange protocol has no call";
constexpr StaticText SEVERAL_HOST_CALLS = "host exchange protocol has more than one call";
constexpr StaticText HOST_PAGES_MISMATCH =
    "host pages are not pages 0 to the command page of 4096 bytes";
constexpr StaticText COMMAND_WORD_PAST_PAGE = "command word does not fit in the command page";
constexpr StaticText HOST_MEMORY_SIZE_MISMATCH = "host memory size does not match the layout";
constexpr StaticText HOST_SLICE_OUTSIDE_DATA_PAGES = "host slice does not lie in a data page";
constexpr StaticText HOST_SLICE_PAST_PAGE = "host slice runs past the end of its page";
constexpr StaticText INPUT_STREAM_SIZE_MISMATCH = "input stream size does not match the layout";
constexpr StaticText OUTPUT_STREAM_SIZE_MISMATCH = "output stream size does not match the layout";
constexpr StaticText STREAM_OVERLAPS_MEMORY = "host stream overlaps host memory";

// Host memory through the last page that a 32-bit index can name fits in 64 bits, so neither
// host_memory_size nor a slice's host offset can wrap.
static_assert(std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1
              <= std::numeric_limits<std::uint64_t>::max() / PAGE_BYTES);

std::expected<std::vector<StreamRange>, Error> stream_ranges(std::span<const Binding> bindings,
                                                             StaticText stream_overflow) {
    std::vector<StreamRange> ranges;
    ranges.reserve(bindings.size());
    std::uint64_t cursor = 0;
    for (const Binding& binding : bindings) {
        const auto size = binding_size(binding);
        if (!size) {
            return std::unexpected(size.error());
        }
        ranges.push_back({.offset = cursor, .size = *size});
        const auto next = checked_sum(cursor, *size, stream_overflow);
        if (!next) {
            return std::unexpected(next.error());
        }
        cursor = *next;
    }
    return ranges;
}

// The protocol's one call: the layouts that build_host_layout makes have exactly one.
std::expected<const HostCall*, Error> only_call(const HostExchange& protocol) noexcept {
    if (protocol.calls.empty()) {
        return std::unexpected(Error::fixed(NO_HOST_CALL));
    }
    if (protocol.calls.size() > 1) {
        return std::unexpected(Error::fixed(SEVERAL_HOST_CALLS));
    }
    return &protocol.calls.front();
}

// Host memory is the pages back to back, page p at p × 4096: that holds only when the protocol
// lists exactly the pages 0 to the command page, each of the standard size.
std::expected<void, Error> check_pages(const HostExchange& protocol) noexcept {
    const std::vector<morv_package::HostPage>& pages = protocol.pages;
    if (pages.size() != std::uint64_t{protocol.command_page} + 1) {
        return std::unexpected(Error::fixed(HOST_PAGES_MISMATCH));
    }
    for (std::size_t index = 0; index < pages.size(); ++index) {
        if (pages[index].index != index || pages[index].size != PAGE_BYTES) {
            return std::unexpected(Error::fixed(HOST_PAGES_MISMATCH));
        }
    }
    return {};
}

// Where a slice ends in its stream.
std::expected<std::uint64_t, Error> stream_end(const HostSlice& slice) noexcept {
    return checked_sum(slice.file_offset, slice.size, HOST_FILE_OFFSET_OVERFLOW);
}

std::expected<std::uint64_t, Error> stream_size(std::span<const HostSlice> slices) noexcept {
    std::uint64_t size = 0;
    for (const HostSlice& slice : slices) {
        const auto end = stream_end(slice);
        if (!end) {
            return std::unexpected(end.error());
        }
        size = std::max(size, *end);
    }
    return size;
}

// Checks that every slice lies within a data page, and returns the length of the stream that the
// slices place: afterwards, every slice's bytes lie within host memory of host_memory_size bytes
// and within a stream of that length.
std::expected<std::uint64_t, Error> checked_stream_size(std::span<const HostSlice> slices,
                                                        std::uint32_t command_page) noexcept {
    std::uint64_t size = 0;
    for (const HostSlice& slice : slices) {
        if (slice.page >= command_page) {
            return std::unexpected(Error::fixed(HOST_SLICE_OUTSIDE_DATA_PAGES));
        }
        // Compared without a sum that could wrap.
        if (slice.page_offset > PAGE_BYTES || slice.size > PAGE_BYTES - slice.page_offset) {
            return std::unexpected(Error::fixed(HOST_SLICE_PAST_PAGE));
        }
        const auto end = stream_end(slice);
        if (!end) {
            return std::unexpected(end.error());
        }
        size = std::max(size, *end);
    }
    return size;
}

// Whether two byte ranges share a byte; std::less orders pointers into unrelated objects too.
bool overlap(std::span<const std::byte> a, std::span<const std::byte> b) noexcept {
    const std::less<const std::byte*> before;
    return !a.empty() && !b.empty() && before(a.data(), b.data() + b.size())
           && before(b.data(), a.data() + a.size());
}

// What both directions check once the protocol's call and pages are known to be sound: host
// memory's size and the slices of the stream and its size (`stream_mismatch` when it is wrong).
std::expected<void, Error> check_sizes(const HostExchange& protocol,
                                       std::span<const HostSlice> slices, std::uint64_t stream_size,
                                       StaticText stream_mismatch,
                                       std::uint64_t host_memory_bytes) noexcept {
    if (host_memory_bytes != host_memory_size(protocol)) {
        return std::unexpected(Error::fixed(HOST_MEMORY_SIZE_MISMATCH));
    }
    const auto size = checked_stream_size(slices, protocol.command_page);
    if (!size) {
        return std::unexpected(size.error());
    }
    if (stream_size != *size) {
        return std::unexpected(Error::fixed(stream_mismatch));
    }
    return {};
}

// A slice's place in host memory. Only checked slices come here, and a checked slice lies within
// host memory, so its offset always has a value.
std::uint64_t host_offset(const HostSlice& slice) noexcept {
    const std::optional<std::uint64_t> offset = host_slice_offset(slice);
    return offset ? *offset : 0;
}

// Calls copy(host offset, stream offset, bytes) once per run of slices that continue one another
// both in host memory and in the stream: the layout cuts a binding slice at every page boundary
// and lays bindings end to end, so most runs span many slices, and one copy of a run is
// much cheaper than one per page.
template <typename Copy>
void for_each_run(std::span<const HostSlice> slices, Copy copy) noexcept {
    std::size_t index = 0;
    while (index < slices.size()) {
        const std::uint64_t host_start = host_offset(slices[index]);
        const std::uint64_t stream_start = slices[index].file_offset;
        // Within host memory and the stream once the slices are checked, so neither sum wraps.
        std::uint64_t bytes = slices[index].size;
        for (++index; index < slices.size() && host_offset(slices[index]) == host_start + bytes
                      && slices[index].file_offset == stream_start + bytes;
             ++index) {
            bytes += slices[index].size;
        }
        copy(host_start, stream_start, bytes);
    }
}

} // namespace

std::expected<std::vector<StreamRange>, Error> input_stream_ranges(const ExecutableGraph& graph) {
    return stream_ranges(graph.host_inputs, HOST_INPUT_SIZE_OVERFLOW);
}

std::expected<std::vector<StreamRange>, Error> output_stream_ranges(const ExecutableGraph& graph) {
    return stream_ranges(graph.host_outputs, HOST_OUTPUT_SIZE_OVERFLOW);
}

std::uint64_t host_memory_size(const HostExchange& protocol) noexcept {
    if (protocol.pages.empty()) {
        return 0;
    }
    return (std::uint64_t{protocol.command_page} + 1) * PAGE_BYTES; // cannot wrap: asserted above
}

std::expected<std::uint64_t, Error> input_stream_size(const HostExchange& protocol) {
    const auto call = only_call(protocol);
    if (!call) {
        return std::unexpected(call.error());
    }
    return stream_size((*call)->inputs);
}

std::expected<std::uint64_t, Error> output_stream_size(const HostExchange& protocol) {
    const auto call = only_call(protocol);
    if (!call) {
        return std::unexpected(call.error());
    }
    return stream_size((*call)->outputs);
}

std::expected<void, Error> check_host_inputs(const HostExchange& protocol,
                                             std::uint64_t input_stream_bytes,
                                             std::uint64_t host_memory_bytes) {
    const auto call = only_call(protocol);
    if (!call) {
        return std::unexpected(call.error());
    }
    if (auto pages = check_pages(protocol); !pages) {
        return pages;
    }
    if (protocol.command_offset > PAGE_BYTES - COMMAND_WORD_BYTES) {
        return std::unexpected(Error::fixed(COMMAND_WORD_PAST_PAGE));
    }
    return check_sizes(protocol, (*call)->inputs, input_stream_bytes, INPUT_STREAM_SIZE_MISMATCH,
                       host_memory_bytes);
}

std::expected<void, Error> check_host_outputs(const HostExchange& protocol,
                                              std::uint64_t host_memory_bytes,
                                              std::uint64_t output_stream_bytes) {
    const auto call = only_call(protocol);
    if (!call) {
        return std::unexpected(call.error());
    }
    if (auto pages = check_pages(protocol); !pages) {
        return pages;
    }
    return check_sizes(protocol, (*call)->outputs, output_stream_bytes, OUTPUT_STREAM_SIZE_MISMATCH,
                       host_memory_bytes);
}

std::expected<void, Error> write_host_inputs(const HostExchange& protocol,
                                             std::span<const std::byte> input_stream,
                                             std::uint32_t command_word,
                                             std::span<std::byte> host_memory) {
    if (auto checked = check_host_inputs(protocol, input_stream.size(), host_memory.size());
        !checked) {
        return checked;
    }
    if (overlap(input_stream, host_memory)) {
        return std::unexpected(Error::fixed(STREAM_OVERLAPS_MEMORY));
    }
    const std::vector<HostSlice>& slices = protocol.calls.front().inputs; // the one call, checked

    // An empty stream may have no storage at all; its slices, if any, are empty too.
    if (!input_stream.empty()) {
        for_each_run(slices, [&](std::uint64_t host, std::uint64_t stream, std::uint64_t bytes) {
            std::memcpy(host_memory.data() + host, input_stream.data() + stream, bytes);
        });
    }
    // Within the command page, the last page of host memory.
    std::byte* const command =
        host_memory.data() + (protocol.command_page * PAGE_BYTES) + protocol.command_offset;
    for (std::uint32_t byte = 0; byte < COMMAND_WORD_BYTES; ++byte) {
        command[byte] = static_cast<std::byte>((command_word >> (8 * byte)) & 0xFF);
    }
    return {};
}

std::expected<void, Error> read_host_outputs(const HostExchange& protocol,
                                             std::span<const std::byte> host_memory,
                                             std::span<std::byte> output_stream) {
    if (auto checked = check_host_outputs(protocol, host_memory.size(), output_stream.size());
        !checked) {
        return checked;
    }
    if (overlap(output_stream, host_memory)) {
        return std::unexpected(Error::fixed(STREAM_OVERLAPS_MEMORY));
    }
    const std::vector<HostSlice>& slices = protocol.calls.front().outputs; // the one call, checked

    if (!output_stream.empty()) {
        for_each_run(slices, [&](std::uint64_t host, std::uint64_t stream, std::uint64_t bytes) {
            std::memcpy(output_stream.data() + stream, host_memory.data() + host, bytes);
        });
    }
    return {};
}

} // namespace morv_runtime
