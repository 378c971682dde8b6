// SPDX-License-Identifier: Apache-2.0
#include "print_check.hpp"

#include <morv/package.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string_view>

namespace morv_package {
namespace {

using morv_printing::PrintRow;

// Every field holds a value of its own, so a printer that shows one field's value under another's
// name fails its row.
constexpr PrintRow print_rows[] = {
    {.name = "region slice",
     .print =
         [](std::ostream& out) {
             // Tile 70000 passes 65535, file_offset is 2^32 and size is the largest 64-bit value,
             // so a printer that cuts one of them to 16, 32 or 32 bits shows other digits. Tile
             // and size come out in decimal, the address and the offset in upper-case hexadecimal.
             out << RegionSlice{.tile = 70'000,
                                .tile_address = 0x5'3FC0,
                                .file_offset = 0x1'0000'0000,
                                .size = std::numeric_limits<std::uint64_t>::max()};
         },
     .text = "RegionSlice{tile 70000, tile_address 0x53FC0, file_offset 0x100000000, size "
             "18446744073709551615}"},
    {.name = "binding without shape and slices",
     .print =
         [](std::ostream& out) {
             // Empty values keep their place: the name prints as a bare pair of quotes and each
             // list as a pair of brackets, so no field drops out.
             out << Binding{.name = "", .dtype = "f32", .shape = {}, .slices = {}};
         },
     .text = "Binding{name \"\", dtype \"f32\", shape [], slices []}"},
    {.name = "binding",
     .print =
         [](std::ostream& out) {
             // The first slice ends at byte 28, where the second begins, so the same number
             // appears in both bases: as size 28 in one slice and as file_offset 0x1C in the
             // other.
             out << Binding{
                 .name = "payload",
                 .dtype = "u8",
                 .shape = {2, 30},
                 .slices = {{.tile = 1, .tile_address = 0x5'0000, .file_offset = 0, .size = 28},
                            {.tile = 2, .tile_address = 0x5'0020, .file_offset = 28, .size = 32}}};
         },
     .text = "Binding{name \"payload\", dtype \"u8\", shape [2, 30], slices [RegionSlice{tile 1, "
             "tile_address 0x50000, file_offset 0x0, size 28}, RegionSlice{tile 2, tile_address "
             "0x50020, file_offset 0x1C, size 32}]}"},
    {.name = "host page",
     .print = [](std::ostream& out) { out << HostPage{.index = 12, .size = 4096}; },
     .text = "HostPage{index 12, size 4096}"},
    {.name = "host slice",
     .print =
         [](std::ostream& out) {
             // Both offsets print in hexadecimal, 64 as 0x40 and 4032 as 0xFC0, while page and
             // size stay decimal.
             out << HostSlice{.page = 1, .page_offset = 64, .file_offset = 4032, .size = 31};
         },
     .text = "HostSlice{page 1, page_offset 0x40, file_offset 0xFC0, size 31}"},
    {.name = "host call",
     .print =
         [](std::ostream& out) {
             // The first input slice runs to the end of page 0, 64 + 4032 = 4096, so the second
             // starts at offset 0 of page 1 with file_offset 4032.
             out << HostCall{
                 .name = "graph",
                 .command = 10,
                 .phases = 9,
                 .inputs = {{.page = 0, .page_offset = 64, .file_offset = 0, .size = 4032},
                            {.page = 1, .page_offset = 0, .file_offset = 4032, .size = 64}},
                 .outputs = {}};
         },
     .text =
         "HostCall{name \"graph\", command 10, phases 9, inputs [HostSlice{page 0, page_offset "
         "0x40, file_offset 0x0, size 4032}, HostSlice{page 1, page_offset 0x0, file_offset 0xFC0, "
         "size 64}], outputs []}"},
    {.name = "default host exchange",
     .print = [](std::ostream& out) { out << HostExchange{}; },
     .text = "HostExchange{startup_mark 0, command_page 0, command_offset 0x0, pages [], "
             "attach_order [], calls []}"},
    {.name = "host exchange",
     .print =
         [](std::ostream& out) {
             // The lists do not match on purpose of the text: attach_order is unsorted and names
             // page 1, which pages leaves out. The printer has to show both as stored, and take a
             // page's index from its record, not from its position.
             out << HostExchange{
                 .startup_mark = 23,
                 .command_page = 2,
                 .command_offset = 12,
                 .pages = {{.index = 0, .size = 4096}, {.index = 2, .size = 2048}},
                 .attach_order = {2, 0, 1},
                 .calls = {
                     {.name = "graph",
                      .command = 0,
                      .phases = 1,
                      .inputs = {},
                      .outputs = {{.page = 0, .page_offset = 64, .file_offset = 0, .size = 4}}}}};
         },
     .text =
         "HostExchange{startup_mark 23, command_page 2, command_offset 0xC, pages [HostPage{index "
         "0, size 4096}, HostPage{index 2, size 2048}], attach_order [2, 0, 1], calls "
         "[HostCall{name \"graph\", command 0, phases 1, inputs [], outputs [HostSlice{page 0, "
         "page_offset 0x40, file_offset 0x0, size 4}]}]}"},
};

TEST(PackagePrinters, PrintEveryFieldWhateverTheStreamsNumberFlags) {
    for (const PrintRow& row : print_rows) {
        // A row carries a function instead of finished output, so the callee picks the stream, and
        // its flags, that the value is written to.
        morv_printing::expect_prints(row);
    }
}

} // namespace
} // namespace morv_package
