#include "host_layout.hpp"
#include "print_check.hpp"

#include <morv/runtime/host_transfer_kinds.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace morv_runtime {
namespace {

using morv_printing::PrintRow;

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
             out << HostTransfer{.direction = HostDirection::ToTile,
                                 .physical_tile = 4095,
                                 .tile_address = 0x5'3FC0,
                                 .host_offset = 4032,
                                 .bytes = 64};
         },
     .text = "HostTransfer{ToTile, tile 4095, tile_address 0x53FC0, host_offset 4032, bytes 64}"},
};

TEST(RuntimePrinters, PrintEveryFieldWhateverTheStreamsNumberFlags) {
    for (const PrintRow& row : print_rows) {
        morv_printing::expect_prints(row);
    }
}

} // namespace
} // namespace morv_runtime
