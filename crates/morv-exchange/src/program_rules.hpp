// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rules of a program's own checks, one function per rule, and the send they build: the packet
// area's grid, the xreq pair's address within 32 bits, and a send's reach. The assemblers build
// their sends through these, so a refused send and the rule named for it come from one test.

#include "diagnosis_rules.hpp"
#include "instruction_format.hpp"
#include "program_words.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/instruction_words.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>

namespace morv_exchange {

// The first byte address that a send's word address cannot reach.
inline constexpr std::uint64_t SEND_REACH = (std::uint64_t{send_format::base_word::max} + 1) * 4;

// A packet area starts on the 8-byte grid.
[[nodiscard]] constexpr std::optional<BrokenRule>
packet_area_rule(std::uint32_t packet_address) noexcept {
    if (packet_address % PACKET_AREA_ALIGNMENT != 0) {
        return BrokenRule{DiagnosisRule::PacketAddressAlignment, packet_address,
                          PACKET_AREA_ALIGNMENT};
    }
    return std::nullopt;
}

// The send of `words` words (1 to 64) from byte address `address`, a multiple of 4, in the
// direction of every host exchange program. The assemblers' counts and direction always fit, so
// only the word address can be out of the send's reach.
[[nodiscard]] constexpr std::expected<std::uint32_t, BrokenRule>
host_send_or_rule(std::uint64_t address, std::uint32_t words) noexcept {
    const std::uint64_t base_word = address / 4;
    if (!send_format::base_word::fits(base_word)) {
        return std::unexpected(BrokenRule{DiagnosisRule::SendReach, address, SEND_REACH});
    }
    // The word address fits its 18 bits, tested just above.
    return send_format::compose(words - 1, HOST_SEND_DIRECTION,
                                static_cast<std::uint32_t>(base_word));
}

// The byte address of the xreq pair, which follows `header_count` header pairs and the closing
// packet's pair, if it lies within 32 bits.
[[nodiscard]] constexpr std::expected<std::uint32_t, BrokenRule>
xreq_address_or_rule(std::uint32_t packet_address, std::size_t header_count) noexcept {
    const auto address =
        checked_add(header_count, std::size_t{1})
            .and_then([](std::size_t pairs) {
                return checked_mul(pairs, std::size_t{PACKET_PAIR_BYTES});
            })
            .and_then([packet_address](std::size_t pair_bytes) {
                return checked_add(std::size_t{packet_address}, pair_bytes);
            })
            .and_then([](std::size_t sum) { return checked_narrow<std::uint32_t>(sum); });
    if (!address) {
        return std::unexpected(BrokenRule{DiagnosisRule::XreqAddressWraps, header_count,
                                          std::numeric_limits<std::uint32_t>::max()});
    }
    return *address;
}

// The send of `words` words at `address`, standing at `place`; refuses on the reach rule.
[[nodiscard]] constexpr std::expected<std::uint32_t, Diagnosis>
place_send(std::uint64_t address, std::uint32_t words, const DiagnosedSend& place) {
    const auto send = host_send_or_rule(address, words);
    if (!send) {
        return refuse(send.error(), std::nullopt, place);
    }
    return *send;
}

} // namespace morv_exchange
