// SPDX-License-Identifier: Apache-2.0
#include "exchange_checks.hpp"

#include <algorithm>
#include <cstddef>
#include <iomanip>

namespace morv_exchange {
namespace {

// Builds the failure texts for two GoogleTest predicate formatters, one for packet headers and one
// for word sequences. Both return success at once when the values are equal; otherwise they print
// the two sides and then narrow the difference down to fields or to the first differing word. Hex
// is the shared wrapper that prints a word in hexadecimal.
struct Hex {
    std::uint32_t value;
};

// A stream's number base persists, so decimal and lower case are put back for whatever is printed
// next.
std::ostream& operator<<(std::ostream& out, Hex hex) {
    return out << "0x" << std::hex << std::uppercase << hex.value << std::dec << std::nouppercase;
}

} // namespace

::testing::AssertionResult SameHeader(const char* actual_text, const char* expected_text,
                                      const HostPacketHeader& actual,
                                      const HostPacketHeader& expected) {
    // Equality comes from the header type itself; the masks below only explain a difference. One
    // that no mask covers would still fail, but without a field line.
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << actual_text << " is " << actual << ", " << expected_text << " is " << expected;
    for (const HeaderFieldMask& field : HEADER_FIELD_MASKS) {
        const std::uint32_t got = header_field(actual, field);
        const std::uint32_t want = header_field(expected, field);
        if (got != want) {
            failure << "\n  " << field.name << ": " << Hex{got} << ", expected " << Hex{want};
        }
    }
    return failure;
}

::testing::AssertionResult SameWords(const char* actual_text, const char* expected_text,
                                     std::span<const std::uint32_t> actual,
                                     std::span<const std::uint32_t> expected) {
    // The search stops at the end of the shorter sequence, so unequal lengths cause no read past
    // either end.
    const auto [got, want] = std::ranges::mismatch(actual, expected);
    // Both iterators must be at the end: for 1, 2 against 1, 2, 3 only the first one is.
    if (got == actual.end() && want == expected.end()) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << actual_text << " has " << actual.size() << " words, " << expected_text << " has "
            << expected.size();
    // A position within `actual`: never negative.
    const auto index = static_cast<std::size_t>(got - actual.begin());
    // Only when both iterators point at a word may they be dereferenced. Otherwise one sequence is
    // a prefix of the other and just the common length is reported.
    if (got != actual.end() && want != expected.end()) {
        failure << "; first difference at word " << index << ": " << Hex{*got} << ", expected "
                << Hex{*want};
    } else {
        failure << "; they agree on the first " << index << " words";
    }
    return failure;
}

} // namespace morv_exchange
