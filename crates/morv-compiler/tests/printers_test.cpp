// SPDX-License-Identifier: Apache-2.0
#include "print_check.hpp"

#include <morv/compiler.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace morv_compiler {
namespace {

// Pins the exact text of the compiler's printers with a table of rows, each holding a name, a
// lambda that streams one value and the text expected from it. The lambdas build their values only
// when called, which lets the table be constexpr although some rows create schedules with lists
// and maps inside. add_key and transfer supply values used both alone and nested in a larger type,
// so a change to either one's fields or format must be carried into more than one expected text. A
// single test at the end walks the whole table.
SpecializationKey add_key() {
    return {
        .operation = "add", .shape = {16, 4}, .worker_count = 200, .role = "main", .alignment = 8};
}

// Printed once by itself and twice inside the exchange row, so changing a number here means
// editing three places in the expected texts.
Transfer transfer() {
    return {.source_tile = 3, .destination_tile = 1000, .tensor = {5}, .bytes = 4096};
}

using morv_printing::PrintRow;

// Every field holds a value of its own, so a printer that shows one field's value under another's
// name fails its row.
constexpr PrintRow print_rows[] = {
    {.name = "tensor id",
     .print = [](std::ostream& out) { out << TensorId{7}; },
     .text = "TensorId(7)"},
    {.name = "op id", .print = [](std::ostream& out) { out << OpId{12}; }, .text = "OpId(12)"},
    {.name = "replicated",
     .print = [](std::ostream& out) { out << Sharding::Replicated; },
     .text = "Replicated"},
    {.name = "rows", .print = [](std::ostream& out) { out << Sharding::Rows; }, .text = "Rows"},
    {.name = "columns",
     .print = [](std::ostream& out) { out << Sharding::Columns; },
     .text = "Columns"},
    {.name = "heads", .print = [](std::ostream& out) { out << Sharding::Heads; }, .text = "Heads"},
    {.name = "a byte that names no sharding",
     .print = [](std::ostream& out) { out << static_cast<Sharding>(200); },
     .text = "Sharding(200)"},
    {.name = "layout",
     .print =
         [](std::ostream& out) {
             // Two tiles are the fewest that show the list separator as well as the brackets: [0,
             // 1471].
             out << Layout{
                 .tensor = {1}, .tiles = {0, 1471}, .sharding = Sharding::Columns, .alignment = 64};
         },
     .text = "Layout{tensor TensorId(1), tiles [0, 1471], sharding Columns, alignment 64}"},
    {.name = "transfer",
     .print = [](std::ostream& out) { out << transfer(); },
     .text = "Transfer{source_tile 3, destination_tile 1000, tensor TensorId(5), bytes 4096}"},
    {.name = "specialization key",
     .print = [](std::ostream& out) { out << add_key(); },
     .text = "SpecializationKey{operation \"add\", shape [16, 4], worker_count 200, role \"main\", "
             "alignment 8}"},
    {.name = "kernel command",
     .print =
         [](std::ostream& out) {
             // Each inner brace pair in inputs builds one TensorId, so the list must print its
             // elements as TensorId(1) and TensorId(3), not as bare numbers. The nested key must
             // appear in full, with its own type name and closing brace before the command's.
             out << KernelCommand{
                 .tile = 11, .output = {2}, .inputs = {{1}, {3}}, .specialization = add_key()};
         },
     .text = "KernelCommand{tile 11, output TensorId(2), inputs [TensorId(1), TensorId(3)], "
             "specialization SpecializationKey{operation \"add\", shape [16, 4], worker_count 200, "
             "role \"main\", alignment 8}}"},
    {.name = "exchange phase",
     .print =
         [](std::ostream& out) {
             // Repeating one transfer is enough here: the row checks the separator and brackets
             // around struct elements, while the transfer row covers the fields.
             out << Exchange{.transfers = {transfer(), transfer()}};
         },
     .text =
         "Exchange{transfers [Transfer{source_tile 3, destination_tile 1000, tensor TensorId(5), "
         "bytes 4096}, Transfer{source_tile 3, destination_tile 1000, tensor TensorId(5), bytes "
         "4096}]}"},
    {.name = "compute phase without commands",
     .print = [](std::ostream& out) { out << Compute{.op = {30}, .commands = {}}; },
     .text = "Compute{op OpId(30), commands []}"},
    {.name = "home", .print = [](std::ostream& out) { out << Home{}; }, .text = "Home"},
    {.name = "exchange staging",
     .print = [](std::ostream& out) { out << ExchangeStaging{.phase = 14}; },
     .text = "ExchangeStaging{phase 14}"},
    {.name = "allocation",
     .print =
         [](std::ostream& out) {
             // The hex address comes before decimal fields, so the row also catches a base that
             // leaks: in hex, size 64 would read 40 and live_from 10 would read a. The expected
             // 0x400A0 further fixes uppercase digits, the 0x prefix and no zero padding.
             out << Allocation{.tensor = {1},
                               .tile = 2,
                               .address = 0x4'00A0,
                               .size = 64,
                               .live_from = 10,
                               .live_until = 11,
                               .kind = ExchangeStaging{.phase = 15}};
         },
     .text = "Allocation{tensor TensorId(1), tile 2, address 0x400A0, size 64, live_from 10, "
             "live_until 11, kind ExchangeStaging{phase 15}}"},
    {.name = "empty schedule",
     .print =
         [](std::ostream& out) {
             // Empty containers must still show their brackets, [] for the lists and {} for
             // peak_sram, with no separator left behind.
             out << Schedule{.layouts = {},
                             .phases = {},
                             .allocations = {},
                             .tile_count = 1472,
                             .peak_sram = {}};
         },
     .text = "Schedule{layouts [], phases [], allocations [], tile_count 1472, peak_sram {}}"},
    {.name = "schedule",
     .print =
         [](std::ostream& out) {
             // Holds one phase of each kind, so both alternatives of Phase pass through the
             // printer, and a Home allocation to complement the staging one above. The peak_sram
             // entries are given as 17 then 10 but expected as 10 then 17: the text follows
             // ascending tile number, not the order of insertion.
             out << Schedule{
                 .layouts =
                     {{.tensor = {1}, .tiles = {0}, .sharding = Sharding::Rows, .alignment = 8}},
                 .phases = {Exchange{.transfers = {}}, Compute{.op = {3}, .commands = {}}},
                 .allocations = {{.tensor = {1},
                                  .tile = 0,
                                  .address = 0x10,
                                  .size = 4,
                                  .live_from = 0,
                                  .live_until = 1,
                                  .kind = Home{}}},
                 .tile_count = 2,
                 .peak_sram = {{17, 128}, {10, 64}}};
         },
     .text =
         "Schedule{layouts [Layout{tensor TensorId(1), tiles [0], sharding Rows, alignment 8}], "
         "phases [Exchange{transfers []}, Compute{op OpId(3), commands []}], allocations "
         "[Allocation{tensor TensorId(1), tile 0, address 0x10, size 4, live_from 0, live_until "
         "1, kind Home}], tile_count 2, peak_sram {10: 64, 17: 128}}"},
};

// Rows share one helper, so covering a new printer takes a new table row and no new test.
TEST(CompilerPrinters, PrintEveryFieldWhateverTheStreamsNumberFlags) {
    for (const PrintRow& row : print_rows) {
        morv_printing::expect_prints(row);
    }
}

} // namespace
} // namespace morv_compiler
