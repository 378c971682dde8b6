// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/error.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

namespace morv_exchange {
namespace {

// Pins down the two text forms of ExchangeError, the readable message and the debug form, and its
// equality. A table row pairs an error built by its factory with both expected strings, and one
// loop checks them together with the stream output. Two further tests cover what a table of fixed
// strings can't: a stream with changed number formatting, and comparisons between errors.
struct ErrorRow {
    std::string_view name;
    // Built by the named factories, so the row also checks that a carried value arrives in the
    // text.
    ExchangeError error;
    // The text that message() returns and that streaming the error must print as well.
    std::string_view message;
    // In this form numbers are decimal and text is quoted and escaped: address 0x50010 appears as
    // 327696, and a tab as a backslash and a t.
    std::string_view debug;
};

// Being constexpr, the table compiles only while the factories stay usable in constant
// expressions.
constexpr ErrorRow error_rows[] = {
    {.name = "tile",
     .error = ExchangeError::tile(7),
     .message = "logical tile 7 is out of range",
     .debug = "Tile(7)"},
    {.name = "duplicate tile",
     .error = ExchangeError::duplicate_tile(),
     .message = "exchange endpoints must be distinct",
     .debug = "DuplicateTile"},
    {.name = "count",
     .error = ExchangeError::count(5000),
     .message = "exchange count 5000 is outside 1..=4148",
     .debug = "Count(5000)"},
    {.name = "receiver set",
     .error = ExchangeError::receiver_set(),
     .message = "invalid multicast receiver set",
     .debug = "ReceiverSet"},
    {.name = "schedule",
     .error = ExchangeError::schedule("send instruction operand"),
     .message = "exchange schedule is not encodable: send instruction operand",
     .debug = R"(Schedule("send instruction operand"))"},
    {.name = "schedule text with escapes",
     .error = ExchangeError::schedule("a \"b\"\\\n"),
     .message = "exchange schedule is not encodable: a \"b\"\\\n",
     .debug = R"(Schedule("a \"b\"\\\n"))"},
    {.name = "schedule text with a carriage return and a tab",
     .error = ExchangeError::schedule("a\r\tb"),
     .message = "exchange schedule is not encodable: a\r\tb",
     .debug = R"(Schedule("a\r\tb"))"},
    {.name = "schedule text with control bytes 0x01 and 0x1F and delete",
     .error = ExchangeError::schedule("\x01\x1f\x7f"),
     .message = "exchange schedule is not encodable: \x01\x1f\x7f",
     .debug = R"(Schedule("\x01\x1f\x7f"))"},
    {.name = "schedule text with bytes above 0x7F and a space, which pass unchanged",
     .error = ExchangeError::schedule("\xc3\xa9 "),
     .message = "exchange schedule is not encodable: \xc3\xa9 ",
     .debug = "Schedule(\"\xc3\xa9 \")"},
    {.name = "address",
     .error = ExchangeError::address(0x50010),
     .message = "tile address 0x50010 is not encodable",
     .debug = "Address(327696)"},
    {.name = "address in lower-case hexadecimal",
     .error = ExchangeError::address(0xABC),
     .message = "tile address 0xabc is not encodable",
     .debug = "Address(2748)"},
    {.name = "host packet",
     .error = ExchangeError::host_packet(),
     .message = "host exchange address or length is not encodable",
     .debug = "HostPacket"},
};

TEST(ExchangeError, PrintsExactMessageAndDebugForm) {
    for (const ErrorRow& row : error_rows) {
        // Names the row in a failure, since the checks below are on the same lines for the whole
        // table.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.message(), row.message);
        EXPECT_EQ(row.error.debug(), row.debug);
        // A new stream for each row keeps earlier output out of the comparison.
        std::ostringstream out;
        out << row.error;
        EXPECT_EQ(out.str(), row.message);
    }
}

// Stream flags persist, so a number printed straight to the stream would follow them: 0xabc would
// come out as 0XABC and 10 as 0XA. Printing two errors in a row also shows that the first leaves
// the second unaffected.
TEST(ExchangeError, MessageIgnoresTheStreamsNumberFormat) {
    std::ostringstream out;
    out << std::hex << std::uppercase << std::showbase << ExchangeError::address(0xABC) << ' '
        << ExchangeError::tile(10);
    EXPECT_EQ(out.str(), "tile address 0xabc is not encodable logical tile 10 is out of range");
}

// Covers equal and unequal pairs, with and without a carried value.
TEST(ExchangeError, EqualityComparesVariantAndCarriedValue) {
    EXPECT_EQ(ExchangeError::host_packet(), ExchangeError::host_packet());
    EXPECT_EQ(ExchangeError::schedule("send instruction operand"),
              ExchangeError::schedule("send instruction operand"));
    EXPECT_NE(ExchangeError::schedule("send instruction operand"),
              ExchangeError::schedule("other"));
    EXPECT_NE(ExchangeError::tile(1), ExchangeError::tile(2));
    // Both carry 1, so only the variant can tell them apart.
    EXPECT_NE(ExchangeError::tile(1), ExchangeError::count(1));
    EXPECT_NE(ExchangeError::duplicate_tile(), ExchangeError::receiver_set());
}

} // namespace
} // namespace morv_exchange
