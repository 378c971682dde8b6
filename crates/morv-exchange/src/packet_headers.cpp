// SPDX-License-Identifier: Apache-2.0
#include "header_rules.hpp"

#include <morv/exchange/packet_headers.hpp>

#include <optional>

namespace morv_exchange {
namespace {

// What `build(report)` builds, or the error of the rule it refused on.
template <typename Build>
std::expected<HostPacketHeader, ExchangeError> header_or_error(Build&& build) noexcept {
    // Read only when no header comes back. The builder must therefore report a rule before it
    // refuses, or error_of would be given the zero value set here.
    DiagnosisRule refused{};
    // Only the rule is kept from each report; the offending value and its limit are dropped. If a
    // builder reported twice, the last rule would win.
    const std::optional<HostPacketHeader> header =
        build([&refused](const BrokenRule& broken) noexcept { refused = broken.rule; });
    if (!header) {
        return std::unexpected(error_of(refused));
    }
    return *header;
}

} // namespace

std::expected<HostPacketHeader, ExchangeError> host_to_tile_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t tile_address,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    // Capturing the arguments by reference is sound because header_or_error runs the lambda before
    // it returns and does not store it.
    return header_or_error([&](auto&& report) {
        return build_host_to_tile_header(physical_tile, tile_address, host_offset, bytes, report);
    });
}

// There is no tile address to pass, since a tile-to-host header does not carry one.
std::expected<HostPacketHeader, ExchangeError> tile_to_host_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    return header_or_error([&](auto&& report) {
        return build_tile_to_host_header(physical_tile, host_offset, bytes, report);
    });
}

std::expected<HostPacketHeader, ExchangeError>
zero_byte_read_packet(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    // The check and the composing are separate calls here, and the check yields a bool rather than
    // an optional header, so header_or_error does not fit and its pattern is repeated.
    DiagnosisRule refused{};
    if (!check_zero_byte_read(
            physical_tile, dummy_tile_address,
            [&refused](const BrokenRule& broken) noexcept { refused = broken.rule; })) {
        return std::unexpected(error_of(refused));
    }
    // Composing has no way to fail, so it must stay behind the check above.
    return zero_byte_read_header(physical_tile, dummy_tile_address);
}

} // namespace morv_exchange
