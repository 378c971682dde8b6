#include "host_layout.hpp"

#include <morv/runtime/host_transfer_kinds.hpp>

#include <gtest/gtest.h>

#include <ios>
#include <ostream>
#include <sstream>
#include <string_view>

namespace morv_runtime {
namespace {

struct PrintRow {
    std::string_view name;
    void (*print)(std::ostream&);
    std::string_view text;
};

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

// A stream set to hexadecimal with a base, upper case and a plus sign shows the same text, and
// keeps its flags.
TEST(RuntimePrinters, PrintEveryFieldWhateverTheStreamsNumberFlags) {
    for (const PrintRow& row : print_rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream plain;
        row.print(plain);
        EXPECT_EQ(plain.str(), row.text);

        std::ostringstream flagged;
        flagged << std::hex << std::showbase << std::uppercase << std::showpos;
        const std::ios_base::fmtflags flags = flagged.flags();
        row.print(flagged);
        EXPECT_EQ(flagged.str(), row.text);
        EXPECT_EQ(flagged.flags(), flags);
    }
}

} // namespace
} // namespace morv_runtime
