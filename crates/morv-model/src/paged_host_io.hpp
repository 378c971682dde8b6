// SPDX-License-Identifier: Apache-2.0
#pragma once

// Moving the host streams into and out of paged host memory, as write_host_inputs and
// read_host_outputs move them through whole byte arrays: only the slices' bytes are touched.

#include "paged_bytes.hpp"

#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>

#include <cstdint>
#include <expected>

namespace morv_model {

// As morv_runtime::write_host_inputs with an input stream of `stream_size` bytes and host memory
// of `host_size` bytes, which never overlap: the same error for a protocol it refuses, and
// nothing written then.
[[nodiscard]] std::expected<void, morv_runtime::Error>
write_paged_inputs(const morv_package::HostExchange& protocol, const PagedBytes& input_stream,
                   std::uint64_t stream_size, std::uint32_t command_word, PagedBytes& host,
                   std::uint64_t host_size);

// As morv_runtime::read_host_outputs, likewise.
[[nodiscard]] std::expected<void, morv_runtime::Error>
read_paged_outputs(const morv_package::HostExchange& protocol, const PagedBytes& host,
                   std::uint64_t host_size, PagedBytes& output_stream, std::uint64_t stream_size);

} // namespace morv_model
