// SPDX-License-Identifier: Apache-2.0
#include "paged_host_io.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>

namespace morv_model {
namespace {

using morv_package::HostExchange;
using morv_package::HostSlice;
using morv_runtime::Error;

constexpr std::uint64_t PAGE_BYTES = morv_exchange::HOST_PAGE_BYTES;

// A slice's place in host memory; every slice of a checked protocol has one.
std::uint64_t host_offset(const HostSlice& slice) noexcept {
    return morv_runtime::host_slice_offset(slice).value_or(0);
}

} // namespace

std::expected<void, Error> write_paged_inputs(const HostExchange& protocol,
                                              const PagedBytes& input_stream,
                                              std::uint64_t stream_size, std::uint32_t command_word,
                                              PagedBytes& host, std::uint64_t host_size) {
    if (auto checked = morv_runtime::check_host_inputs(protocol, stream_size, host_size);
        !checked) {
        return checked;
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
    if (auto checked = morv_runtime::check_host_outputs(protocol, host_size, stream_size);
        !checked) {
        return checked;
    }
    for (const HostSlice& slice : protocol.calls.front().outputs) {
        PagedBytes::copy(host, host_offset(slice), output_stream, slice.file_offset, slice.size);
    }
    return {};
}

} // namespace morv_model
