// SPDX-License-Identifier: Apache-2.0
#pragma once

// What every host exchange program shares: the send direction, the special registers it sets, the
// fixed words it emits as they stand, and the layout of two-word packets in its packet area.

#include "instruction_format.hpp"

#include <morv/exchange/instruction_words.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morv_exchange {

// A packet area starts on a multiple of this; every two-word packet in it then does too.
inline constexpr std::uint32_t PACKET_AREA_ALIGNMENT = 8;
// Bytes of one two-word packet (a header, the closing packet, a request or xreq pair).
inline constexpr std::uint32_t PACKET_PAIR_BYTES = 8;

// Special registers are set through m register 8.
inline constexpr std::uint8_t M8 = 8;
inline constexpr std::uint8_t SPECIAL_A0 = 0xA0;
inline constexpr std::uint8_t SPECIAL_A6 = 0xA6;
inline constexpr std::uint32_t A0_AT_START = 0x600;
inline constexpr std::uint32_t A0_AT_END = 0x640;

// Fixed instruction words that no encoder builds.
inline constexpr std::uint32_t FIXED_4180000F = 0x4180'000F;
inline constexpr std::uint32_t FIXED_41800000 = 0x4180'0000;
inline constexpr std::uint32_t FIXED_41800001 = 0x4180'0001;
inline constexpr std::uint32_t FIXED_41800003 = 0x4180'0003;
inline constexpr std::uint32_t FIXED_41800007 = 0x4180'0007;
// Ends every program.
inline constexpr std::uint32_t PROGRAM_END = 0x43A0'0000;

inline constexpr std::array<std::uint32_t, 6> FIXED_WORDS = {
    FIXED_4180000F, FIXED_41800000, FIXED_41800001, FIXED_41800003, FIXED_41800007, PROGRAM_END,
};

// The packet area of a host read: the request pair, two words never sent, then the read header.
inline constexpr std::uint32_t READ_HEADER_OFFSET = 16;
inline constexpr std::uint32_t REQUEST_WORD0 = 1;
inline constexpr std::uint32_t REQUEST_WORD1 = 0;

// The pair the coordinator of a tile-to-host transfer sends.
inline constexpr std::uint32_t XREQ_WORD0 = 2;
inline constexpr std::uint32_t XREQ_WORD1 = 0;

// Where the sends stand in each program: the host reads' request and read header sends and the
// command read's send of the delivered word; the coordinator's xreq send; and in a source program
// the words before the first chunk's header send and, after the last data send, the closing send.
inline constexpr std::size_t REQUEST_SEND_POSITION = 5;
inline constexpr std::size_t READ_HEADER_SEND_POSITION = 6;
inline constexpr std::size_t COMMAND_SEND_POSITION = 12;
inline constexpr std::size_t XREQ_SEND_POSITION = 3;
inline constexpr std::size_t COORDINATOR_WORDS = 6;
inline constexpr std::size_t SOURCE_HEAD_WORDS = 6;
inline constexpr std::size_t SOURCE_TAIL_WORDS = 7;
inline constexpr std::size_t CLOSING_SEND_IN_TAIL = 1;

// Two words: m8 = value, then special register = m8.
constexpr std::array<std::uint32_t, 2> set_special(std::uint8_t special_register,
                                                   std::uint32_t value) noexcept {
    return {setzi_format::compose(M8, value), put_special_format::compose(special_register)};
}

// `head` then `tail`, for building a program's fixed words at compile time.
template <std::size_t Head, std::size_t Tail>
constexpr std::array<std::uint32_t, Head + Tail>
joined_words(const std::array<std::uint32_t, Head>& head,
             const std::array<std::uint32_t, Tail>& tail) noexcept {
    std::array<std::uint32_t, Head + Tail> words{};
    for (std::size_t index = 0; index < Head; ++index) {
        words[index] = head[index];
    }
    for (std::size_t index = 0; index < Tail; ++index) {
        words[Head + index] = tail[index];
    }
    return words;
}

// Appends a program's fixed words, copied from read-only storage in one run, and gives where
// they begin, for the caller to write the words that vary over the zeros left for them.
template <std::size_t N>
std::uint32_t* append_words(std::vector<std::uint32_t>& list,
                            const std::array<std::uint32_t, N>& words) {
    list.insert(list.end(), words.begin(), words.end());
    return list.data() + (list.size() - N);
}

} // namespace morv_exchange
