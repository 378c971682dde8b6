// SPDX-License-Identifier: Apache-2.0
#include <morv/package.hpp>

#include <gtest/gtest.h>

namespace morv_package {
namespace {

TEST(HostExchange, DefaultValueHoldsZerosAndEmptyLists) {
    // HostExchange is an aggregate, so this const object without an initializer compiles only
    // while every scalar field has a default member initializer.
    const HostExchange exchange;
    EXPECT_EQ(exchange.startup_mark, 0U);
    EXPECT_EQ(exchange.command_page, 0U);
    EXPECT_EQ(exchange.command_offset, 0U);
    EXPECT_TRUE(exchange.pages.empty());
    EXPECT_TRUE(exchange.attach_order.empty());
    EXPECT_TRUE(exchange.calls.empty());
}

TEST(Binding, CopyIsDeep) {
    const Binding original{
        .name = "payload",
        .dtype = "u8",
        .shape = {4096},
        .slices = {{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 4096}}};
    Binding copy = original;
    copy.slices.front().size = 64;
    // Growing the copy's list, besides changing an element in place, shows that the length is
    // separate too.
    copy.slices.push_back({.tile = 1, .tile_address = 0x5'0000, .file_offset = 64, .size = 4});
    copy.shape.front() = 1;
    copy.name.front() = 'P';

    // Stops the test on a wrong length, since front() on an empty vector is undefined.
    ASSERT_EQ(original.slices.size(), 1U);
    EXPECT_EQ(original.slices.front().size, 4096U);
    EXPECT_EQ(original.shape.front(), 4096U);
    EXPECT_EQ(original.name, "payload");
    EXPECT_NE(copy, original);
}

TEST(HostCall, EqualityLooksAtEveryField) {
    const HostCall call{
        .name = "graph",
        .command = 0,
        .phases = 9,
        .inputs = {{.page = 0, .page_offset = 64, .file_offset = 0, .size = 4032}},
        .outputs = {{.page = 1, .page_offset = 0, .file_offset = 4032, .size = 64}}};
    // Compares with a second object, so equality has to rest on values, not on addresses.
    EXPECT_EQ(call, HostCall(call));

    HostCall other_outputs = call;
    // Changes one field inside a list element, so comparing list lengths alone would miss it.
    other_outputs.outputs.front().file_offset = 0;
    EXPECT_NE(call, other_outputs);

    // Starts from call again, so that phases is the sole difference.
    HostCall other_phases = call;
    other_phases.phases = 8;
    EXPECT_NE(call, other_phases);
}

} // namespace
} // namespace morv_package
