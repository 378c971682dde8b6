// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/error.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string_view>

namespace morv_runtime {
namespace {

using morv_exchange::ExchangeError;

// Pins down what the runtime's Error reports and how it compares, along with the size and some
// values of two enums. The enum checks run at build time. The rest rests on one table that pairs
// an error with its expected kind, text and wrapped exchange error: the first test takes the rows
// one by one, the second compares each row with the whole table.
static_assert(sizeof(HostDirection) == 1 && sizeof(HostProgramRole) == 1);
// Fixes the number itself, so moving the enumerators around stops the build.
static_assert(static_cast<int>(HostDirection::ToHost) == 2);
static_assert(static_cast<int>(HostProgramRole::Source) == 2);

struct ErrorRow {
    std::string_view name;
    Error error;
    Error::Kind kind;
    std::string_view message;
    // Left empty for the kinds that wrap nothing, where exchange_error() has to return no value.
    std::optional<ExchangeError> exchange_error = std::nullopt;
};

// Since the table is constexpr, it also shows that these errors can be built at compile time.
constexpr ErrorRow error_rows[] = {
    {.name = "fixed message",
     .error = Error::fixed("binding size overflow"),
     .kind = Error::Kind::Fixed,
     .message = "binding size overflow"},
    {.name = "another fixed message",
     .error = Error::fixed("host phase count overflow"),
     .kind = Error::Kind::Fixed,
     .message = "host phase count overflow"},
    {.name = "exchange error",
     .error = Error::exchange(ExchangeError::host_packet()),
     .kind = Error::Kind::Exchange,
     .message = "host exchange address or length is not encodable",
     .exchange_error = ExchangeError::host_packet()},
    {.name = "exchange error with a value",
     .error = Error::exchange(ExchangeError::address(0x5'0010)),
     .kind = Error::Kind::Exchange,
     .message = "tile address 0x50010 is not encodable",
     .exchange_error = ExchangeError::address(0x5'0010)},
    {.name = "integer conversion",
     .error = Error::integer_conversion(),
     .kind = Error::Kind::IntegerConversion,
     .message = "out of range integral type conversion attempted"},
};

TEST(RuntimeError, PrintsExactMessage) {
    for (const ErrorRow& row : error_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(row.error.message(), row.message);
        EXPECT_EQ(row.error.exchange_error(), row.exchange_error);
        std::ostringstream out;
        out << row.error;
        EXPECT_EQ(out.str(), row.message);
    }
}

TEST(RuntimeError, EqualOnlyToTheSameKindAndContent) {
    for (const ErrorRow& left : error_rows) {
        for (const ErrorRow& right : error_rows) {
            SCOPED_TRACE(std::string(left.name) + " against " + std::string(right.name));
            // The name stands for the row's identity, so a new row needs a name and an error that
            // no other row has. The two fixed rows share a kind, as do the two exchange rows, so
            // those pairs fail if the comparison ignores the content.
            EXPECT_EQ(left.error == right.error, left.name == right.name);
        }
    }
}

} // namespace
} // namespace morv_runtime
