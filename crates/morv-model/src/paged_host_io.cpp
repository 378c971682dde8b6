// SPDX-License-Identifier: Apache-2.0
#include "paged_host_io.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace morv_model {
namespace {

using morv_package::HostExchange;
using morv_package::HostSlice;
using morv_runtime::Error;

constexpr std::uint64_t PAGE_BYTES = morv_exchange::HOST_PAGE_BYTES;

// Whether the runtime's copy accepts the protocol with a stream of `stream_size` bytes and host
// memory of host_memory_size(protocol) bytes: it has one call, its pages are pages 0 to the
// command page of 4096 bytes each, the command word (when `command`) fits in its page, and
// `slices` lie in data pages and end where the stream does. A protocol that passes moves every
// slice within host memory and the stream.
bool accepted(const HostExchange& protocol, std::span<const HostSlice> slices,
              std::uint64_t stream_size, bool command) noexcept {
    if (protocol.calls.size() != 1
        || protocol.pages.size() != std::uint64_t{protocol.command_page} + 1) {
        return false;
    }
    for (std::size_t index = 0; index < protocol.pages.size(); ++index) {
        if (protocol.pages[index].index != index || protocol.pages[index].size != PAGE_BYTES) {
            return false;
        }
    }
    if (command && protocol.command_offset > PAGE_BYTES - morv_runtime::COMMAND_WORD_BYTES) {
        return false;
    }
    std::uint64_t end = 0;
    for (const HostSlice& slice : slices) {
        if (slice.page >= protocol.command_page || slice.page_offset > PAGE_BYTES
            || slice.size > PAGE_BYTES - slice.page_offset) {
            return false;
        }
        const std::optional<std::uint64_t> slice_end =
            morv_exchange::checked_add(slice.file_offset, slice.size);
        if (!slice_end) {
            return false;
        }
        end = std::max(end, *slice_end);
    }
    return end == stream_size;
}

// A slice's place in host memory; every slice of an accepted protocol has one.
std::uint64_t host_offset(const HostSlice& slice) noexcept {
    return morv_runtime::host_slice_offset(slice).value_or(0);
}

} // namespace

std::expected<void, Error> write_paged_inputs(const HostExchange& protocol,
                                              const PagedBytes& input_stream,
                                              std::uint64_t stream_size, std::uint32_t command_word,
                                              PagedBytes& host, std::uint64_t host_size) {
    if (host_size != morv_runtime::host_memory_size(protocol) || protocol.calls.empty()
        || !accepted(protocol, protocol.calls.front().inputs, stream_size, true)) {
        // The runtime's own copy on whole arrays says why, or, should it accept what the test
        // above does not, writes them; its host memory then becomes the pages.
        std::vector<std::byte> stream(stream_size);
        input_stream.read(0, stream);
        std::vector<std::byte> memory(host_size);
        if (auto written = morv_runtime::write_host_inputs(protocol, stream, command_word, memory);
            !written) {
            return written;
        }
        host.write(0, memory);
        return {};
    }
    // In order, so that where slices share host bytes the later one's are there, as in the runtime.
    for (const HostSlice& slice : protocol.calls.front().inputs) {
        PagedBytes::copy(input_stream, slice.file_offset, host, host_offset(slice), slice.size);
    }
    std::array<std::byte, morv_runtime::COMMAND_WORD_BYTES> command{};
    for (std::uint32_t byte = 0; byte < morv_runtime::COMMAND_WORD_BYTES; ++byte) {
        command[byte] = static_cast<std::byte>((command_word >> (8 * byte)) & 0xFF);
    }
    // Within the command page, the last page of host memory.
    host.write((std::uint64_t{protocol.command_page} * PAGE_BYTES) + protocol.command_offset,
               command);
    return {};
}

std::expected<void, Error> read_paged_outputs(const HostExchange& protocol, const PagedBytes& host,
                                              std::uint64_t host_size, PagedBytes& output_stream,
                                              std::uint64_t stream_size) {
    if (host_size != morv_runtime::host_memory_size(protocol) || protocol.calls.empty()
        || !accepted(protocol, protocol.calls.front().outputs, stream_size, false)) {
        std::vector<std::byte> memory(host_size);
        host.read(0, memory);
        std::vector<std::byte> stream(stream_size);
        output_stream.read(0, stream);
        if (auto read = morv_runtime::read_host_outputs(protocol, memory, stream); !read) {
            return read;
        }
        output_stream.write(0, stream);
        return {};
    }
    for (const HostSlice& slice : protocol.calls.front().outputs) {
        PagedBytes::copy(host, host_offset(slice), output_stream, slice.file_offset, slice.size);
    }
    return {};
}

} // namespace morv_model
