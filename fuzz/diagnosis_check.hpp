// SPDX-License-Identifier: Apache-2.0
#pragma once

// Checks that a diagnosis stands beside the operation it explains: it names a rule exactly when
// the operation failed, with the operation's error, and its value breaks that rule as restated
// here with the numbers written out.

#include "fuzz_check.hpp"

#include <morv/exchange.hpp>

#include <cstdint>
#include <expected>
#include <optional>

namespace morv_fuzz {

using morv_exchange::Diagnosis;
using morv_exchange::DiagnosisRule;

// With no default in the switch, a rule added to the enum needs its own case here before its value
// is tested. Cases that compare against the packet or the send also demand that the diagnosis
// carries one.
inline void check_value_breaks_rule(const Diagnosis& d) {
    // An empty packet takes the place of a missing one, so the size class flags below can be
    // computed without reading an empty optional. The checks that use its fields test d.packet
    // first.
    const auto packet = d.packet.value_or(morv_exchange::DiagnosedPacket{});
    switch (d.rule) {
    case DiagnosisRule::ZeroBytes:
        MORV_FUZZ_CHECK(d.value == 0);
        break;
    case DiagnosisRule::BytesAlignment:
    case DiagnosisRule::HostOffsetAlignment:
        MORV_FUZZ_CHECK(d.value % 4 != 0);
        break;
    case DiagnosisRule::TileAddressAlignment:
        // The limit is the alignment that was broken. Testing it first also keeps the remainder
        // from dividing by zero. Address 0x5'0010 with limit 32 leaves 16, so it breaks the rule.
        MORV_FUZZ_CHECK((d.limit == 32 || d.limit == 4) && d.value % d.limit != 0);
        break;
    case DiagnosisRule::TileRange:
        MORV_FUZZ_CHECK(d.packet && d.value > 4095);
        break;
    case DiagnosisRule::WindowStart:
        MORV_FUZZ_CHECK(d.packet && d.value == packet.tile_address && d.value < 0x5'0000);
        break;
    case DiagnosisRule::WindowGrid:
        MORV_FUZZ_CHECK(d.packet && d.value == packet.tile_address && d.value % 32 != 0);
        break;
    case DiagnosisRule::WindowEnd:
        // The window is half open: 0x5'0000 is its first address and 0x5'4000 the first one past
        // it.
        MORV_FUZZ_CHECK(d.packet && d.value == packet.tile_address && d.value >= 0x5'4000);
        break;
    case DiagnosisRule::SizeClass: {
        const std::uint64_t bytes = d.value;
        // A size is refused only if it fits neither class. 68 bytes is above 60 and leaves 4
        // modulo 64; 128 bytes is a long size, but at host offset 4 it fails on the offset.
        const bool short_packet =
            bytes >= 4 && bytes <= 60 && bytes % 4 == 0 && packet.host_offset % 4 == 0;
        const bool long_packet =
            bytes >= 64 && bytes <= 1024 && bytes % 64 == 0 && packet.host_offset % 64 == 0;
        MORV_FUZZ_CHECK(d.packet && bytes == packet.bytes && !short_packet && !long_packet);
        break;
    }
    case DiagnosisRule::ShortHostOffset:
        // 0x1FFF'FFFC is 0x7FF'FFFF units of four bytes, the most that 27 bits can count.
        MORV_FUZZ_CHECK(d.packet && d.value == packet.host_offset && d.value > 0x1FFF'FFFC
                        && packet.bytes < 64);
        break;
    case DiagnosisRule::TileAddressWraps:
        // The sum is widened to 64 bits so that it can pass 2^32: 0xFFFF'FFF0 plus 32 gives
        // 0x1'0000'0010, not 0x10.
        MORV_FUZZ_CHECK(d.packet && d.value == std::uint64_t{packet.tile_address} + packet.bytes
                        && d.value > 0xFFFF'FFFF);
        break;
    case DiagnosisRule::HostOffsetWraps:
        MORV_FUZZ_CHECK(d.packet && d.value == std::uint64_t{packet.host_offset} + packet.bytes
                        && d.value > 0xFFFF'FFFF);
        break;
    case DiagnosisRule::PacketCount:
        MORV_FUZZ_CHECK(d.value > 1);
        break;
    case DiagnosisRule::PacketAddressAlignment:
        MORV_FUZZ_CHECK(d.value % 8 != 0);
        break;
    case DiagnosisRule::XreqAddressWraps:
        MORV_FUZZ_CHECK(!d.packet && !d.send);
        break;
    case DiagnosisRule::SendReach:
        MORV_FUZZ_CHECK(d.send && d.value >= 0x10'0000);
        break;
    }
}

// `diagnosis` explains `result`: present exactly when it failed, with its error.
template <typename T>
void check_diagnosis(const std::optional<Diagnosis>& diagnosis,
                     const std::expected<T, morv_exchange::ExchangeError>& result) {
    // This must come before the block below: it aborts on a diagnosis beside a success, where
    // result.error() could not be read.
    MORV_FUZZ_CHECK(diagnosis.has_value() == !result.has_value());
    if (diagnosis) {
        MORV_FUZZ_CHECK(diagnosis->error == result.error());
        check_value_breaks_rule(*diagnosis);
    }
}

// `diagnosed`, an operation's one-run form, gives what the plain operation gives, or refuses with
// the diagnosis that the diagnose_* form finds.
template <typename T>
void check_one_run(const std::expected<T, Diagnosis>& diagnosed,
                   const std::expected<T, morv_exchange::ExchangeError>& plain,
                   const std::optional<Diagnosis>& diagnosis) {
    MORV_FUZZ_CHECK(diagnosed ? plain && *diagnosed == *plain
                              : !plain && diagnosis && diagnosed.error() == *diagnosis);
}

} // namespace morv_fuzz
