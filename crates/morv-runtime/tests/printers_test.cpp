// SPDX-License-Identifier: Apache-2.0
#include "print_check.hpp"

#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

namespace morv_runtime {
namespace {

using morv_printing::PrintRow;

// Pins the exact text that the runtime's stream operators produce. The rows pair a lambda that
// prints one value with the expected string, going from enumerators and small structs to graphs
// and layouts that nest them, and the single test at the end hands them one by one to
// expect_prints. An enum value without a name prints as its type and decimal number, as in
// HostDirection(26). Changing a field's name, order or number base in a printer means changing the
// text here.
constexpr PrintRow print_rows[] = {
    {.name = "command read",
     .print = [](std::ostream& out) { out << HostDirection::CommandRead; },
     .text = "CommandRead"},
    {.name = "to tile",
     .print = [](std::ostream& out) { out << HostDirection::ToTile; },
     .text = "ToTile"},
    {.name = "to host",
     .print = [](std::ostream& out) { out << HostDirection::ToHost; },
     .text = "ToHost"},
    {.name = "a byte that names no direction",
     .print = [](std::ostream& out) { out << static_cast<HostDirection>(26); },
     .text = "HostDirection(26)"},
    {.name = "complete",
     .print = [](std::ostream& out) { out << HostProgramRole::Complete; },
     .text = "Complete"},
    {.name = "coordinator",
     .print = [](std::ostream& out) { out << HostProgramRole::Coordinator; },
     .text = "Coordinator"},
    {.name = "source",
     .print = [](std::ostream& out) { out << HostProgramRole::Source; },
     .text = "Source"},
    {.name = "a byte that names no role",
     .print = [](std::ostream& out) { out << static_cast<HostProgramRole>(255); },
     .text = "HostProgramRole(255)"},
    // Every field holds a value of its own, so one shown under another's name fails the row.
    {.name = "host transfer",
     .print =
         [](std::ostream& out) {
             // Tile and byte counts print in decimal, addresses and offsets in hexadecimal: 4095
             // stays 4095, while host offset 4032 reads 0xFC0.
             out << HostTransfer{.direction = HostDirection::ToTile,
                                 .physical_tile = 4095,
                                 .tile_address = 0x5'3FC0,
                                 .host_offset = 4032,
                                 .bytes = 64};
         },
     .text = "HostTransfer{ToTile, tile 4095, tile_address 0x53FC0, host_offset 0xFC0, bytes 64}"},
    {.name = "stream range",
     .print = [](std::ostream& out) { out << StreamRange{.offset = 0xDC, .size = 4200}; },
     .text = "StreamRange{offset 0xDC, size 4200}"},
    {.name = "initial buffer",
     .print =
         [](std::ostream& out) {
             // Words are padded to eight hexadecimal digits, so 12 reads 0x0000000C, while the
             // address 0x50040 has no padding.
             out << InitialBuffer{.tile = 7, .address = 0x5'0040, .words = {0x4180'000F, 12}};
         },
     .text = "InitialBuffer{tile 7, address 0x50040, words [0x4180000F, 0x0000000C]}"},
    {.name = "executable graph",
     .print =
         [](std::ostream& out) {
             // The outputs and host inputs hold bindings with different names, types and shapes,
             // and the host outputs are empty, so lists printed in the wrong order change the
             // text. The empty members show that an empty list prints as [] and the empty
             // peak_sram as {}.
             out << ExecutableGraph{
                 .schedule = {},
                 .initial_buffers = {{.tile = 1, .address = 0x5'0000, .words = {}}},
                 .outputs = {{.name = "out", .dtype = "u8", .shape = {}, .slices = {}}},
                 .host_inputs = {{.name = "in", .dtype = "f32", .shape = {1}, .slices = {}}},
                 .host_outputs = {}};
         },
     .text = "ExecutableGraph{schedule Schedule{layouts [], phases [], allocations [], tile_count "
             "0, peak_sram {}}, initial_buffers [InitialBuffer{tile 1, address 0x50000, words "
             "[]}], outputs [Binding{name \"out\", dtype \"u8\", shape [], slices []}], "
             "host_inputs [Binding{name \"in\", dtype \"f32\", shape [1], slices []}], "
             "host_outputs []}"},
    {.name = "host layout",
     .print =
         [](std::ostream& out) {
             // command_read_transfer is given only the host offset; the tile, tile address and 4
             // bytes in the text are its own. The startup mark comes from the constant but is
             // written out as 23 in the text, so a new value for the constant needs an edit there.
             // The attach order 1, 0 would reveal a printer that sorts.
             out << HostLayout{.inputs = {command_read_transfer(0x1000)},
                               .outputs = {},
                               .protocol = {.startup_mark = HOST_STARTUP_MARK,
                                            .command_page = 1,
                                            .command_offset = 0,
                                            .pages = {},
                                            .attach_order = {1, 0},
                                            .calls = {}}};
         },
     .text = "HostLayout{inputs [HostTransfer{CommandRead, tile 0, tile_address 0x50000, "
             "host_offset 0x1000, bytes 4}], outputs [], protocol HostExchange{startup_mark 23, "
             "command_page 1, command_offset 0x0, pages [], attach_order [1, 0], calls []}}"},
    {.name = "host layout with bindings",
     .print =
         [](std::ostream& out) {
             // An empty transfer index prints as "-", which keeps it apart from index 0 beside it.
             // Slice and transfer indices are decimal, but stream starts are offsets and print in
             // hexadecimal, even 0x0. The repeated 0x40 must appear twice. The default layout
             // shows how a protocol with nothing set reads.
             out << HostLayoutWithBindings{
                 .layout = {},
                 .bindings = {.input_slices = {0, 2},
                              .output_slices = {1},
                              .input_transfers = {std::nullopt, 0, 2, std::nullopt},
                              .output_transfers = {std::nullopt, 1},
                              .input_stream_starts = {0, 0x40, 0x40},
                              .output_stream_starts = {0, 0x1000}}};
         },
     .text = "HostLayoutWithBindings{layout HostLayout{inputs [], outputs [], protocol "
             "HostExchange{startup_mark 0, command_page 0, command_offset 0x0, pages [], "
             "attach_order [], calls []}}, bindings LayoutBindings{input_slices [0, 2], "
             "output_slices [1], input_transfers [-, 0, 2, -], output_transfers [-, 1], "
             "input_stream_starts [0x0, 0x40, 0x40], output_stream_starts [0x0, 0x1000]}}"},
};

TEST(RuntimePrinters, PrintEveryFieldWhateverTheStreamsNumberFlags) {
    // A new printer is covered by adding a row to the table; this loop needs no change.
    for (const PrintRow& row : print_rows) {
        morv_printing::expect_prints(row);
    }
}

} // namespace
} // namespace morv_runtime
