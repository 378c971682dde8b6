// SPDX-License-Identifier: Apache-2.0
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morv_runtime {
namespace {

// Two input bindings: "tokens" in one slice at host offset 0x40, "mask" in two slices from the
// next multiple of 64, 0xC0; a command read before and after the data.
HostLayout two_binding_layout() {
    // One command read serves as both the first and the last input. Its host offset 0x1000 is the
    // protocol's command word seen from the start of the host pages: page 0 takes 4096 bytes, so
    // page 1 at offset 0 begins at 0x1000. Change the page sizes or the command's place and this
    // number must follow.
    constexpr HostTransfer command = command_read_transfer(0x1000);
    return {.inputs = {command,
                       {.direction = HostDirection::ToTile,
                        .physical_tile = 3,
                        .tile_address = 0x5'1000,
                        .host_offset = 0x40,
                        .bytes = 128},
                       {.direction = HostDirection::ToTile,
                        .physical_tile = 5,
                        .tile_address = 0x5'2000,
                        .host_offset = 0xC0,
                        .bytes = 32},
                       {.direction = HostDirection::ToTile,
                        .physical_tile = 5,
                        .tile_address = 0x5'2020,
                        .host_offset = 0xE0,
                        .bytes = 32},
                       command},
            .outputs = {},
            .protocol = {
                .startup_mark = HOST_STARTUP_MARK,
                .command_page = 1,
                .command_offset = 0,
                .pages = {{.index = 0, .size = 4096}, {.index = 1, .size = 4096}},
                .attach_order = {1, 0},
                .calls = {
                    {.name = "graph",
                     .command = 0,
                     .phases = 5,
                     .inputs = {{.page = 0, .page_offset = 0x40, .file_offset = 0, .size = 128},
                                {.page = 0, .page_offset = 0xC0, .file_offset = 0x80, .size = 32},
                                {.page = 0, .page_offset = 0xE0, .file_offset = 0xA0, .size = 32}},
                     .outputs = {}}}}};
}

// Tile, page and file offsets appear in hexadecimal, while sizes, indices, tile numbers and the
// startup mark stay decimal, so 128 bytes prints as 128 but file offset 128 as 0x80. The mark is
// written out as 23, which ties this text to the value of HOST_STARTUP_MARK. The final newline
// belongs to the expected text, and the next test's loop depends on it.
constexpr std::string_view two_binding_layout_text = R"(HostLayout{
  inputs [
    HostTransfer{CommandRead, tile 0, tile_address 0x50000, host_offset 0x1000, bytes 4}
    HostTransfer{ToTile, tile 3, tile_address 0x51000, host_offset 0x40, bytes 128}
    HostTransfer{ToTile, tile 5, tile_address 0x52000, host_offset 0xC0, bytes 32}
    HostTransfer{ToTile, tile 5, tile_address 0x52020, host_offset 0xE0, bytes 32}
    HostTransfer{CommandRead, tile 0, tile_address 0x50000, host_offset 0x1000, bytes 4}
  ]
  outputs []
  protocol HostExchange{
    startup_mark 23
    command_page 1
    command_offset 0x0
    pages [
      HostPage{index 0, size 4096}
      HostPage{index 1, size 4096}
    ]
    attach_order [1, 0]
    calls [
      HostCall{
        name "graph"
        command 0
        phases 5
        inputs [
          HostSlice{page 0, page_offset 0x40, file_offset 0x0, size 128}
          HostSlice{page 0, page_offset 0xC0, file_offset 0x80, size 32}
          HostSlice{page 0, page_offset 0xE0, file_offset 0xA0, size 32}
        ]
        outputs []
      }
    ]
  }
}
)";

TEST(RuntimeTextPrinters, LayoutOneFieldPerLineNestedListsIndented) {
    EXPECT_EQ(to_text(two_binding_layout()), two_binding_layout_text);
}

TEST(RuntimeTextPrinters, LayoutWithBindingsIndentsTheLayoutOneLevelIn) {
    // The three input slices belong to bindings 0, 1 and 1. The transfers carry the same numbers
    // in the order of the layout's inputs, with nullopt for the command reads at both ends, which
    // belong to no binding and print as `-`. The second stream starts at 0x80 because the 128
    // bytes of "tokens" come before it.
    const HostLayoutWithBindings laid_out{
        .layout = two_binding_layout(),
        .bindings = {.input_slices = {0, 1, 1},
                     .output_slices = {},
                     .input_transfers = {std::nullopt, 0, 1, 1, std::nullopt},
                     .output_transfers = {},
                     .input_stream_starts = {0, 0x80},
                     .output_stream_starts = {}}};
    const std::string text = to_text(laid_out);

    // The layout's own text, every line two spaces in, the first after the field's name.
    std::string layout_lines;
    // A view, so cutting lines off the front leaves the shared constant whole for the other test.
    std::string_view rest = two_binding_layout_text;
    // The label goes on the first line only; from the second pass on, the prefix is the bare
    // indent.
    for (std::string_view prefix = "  layout "; !rest.empty(); prefix = "  ") {
        // The newline is counted in, so each piece keeps its own line end. The text has to end
        // with a newline: without one, find would give npos, the addition would wrap to 0, and the
        // loop would remove nothing and never finish.
        const std::size_t end = rest.find('\n') + 1;
        layout_lines.append(prefix).append(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // The raw string picks up right after the layout's last newline, hence its own two leading
    // spaces. Slice and transfer indices print in decimal, stream starts in hexadecimal.
    EXPECT_EQ(text, "HostLayoutWithBindings{\n" + layout_lines + R"(  bindings LayoutBindings{
    input_slices [0, 1, 1]
    output_slices []
    input_transfers [-, 0, 1, 1, -]
    output_transfers []
    input_stream_starts [0x0, 0x80]
    output_stream_starts []
  }
}
)");
}

TEST(RuntimeTextPrinters, GraphWithItsBindingsAndBuffers) {
    // The shapes agree with the slices: 32 elements of u32 make 128 bytes, and 4 by 16 of f32 make
    // 256, split evenly over tiles 5 and 6. The second output slice therefore begins at file
    // offset 0x80, though both sit at the same tile address.
    const ExecutableGraph graph{
        .schedule = {},
        .initial_buffers = {{.tile = 1, .address = 0x5'0000, .words = {0x4180'000F}}},
        .outputs = {},
        .host_inputs =
            {{.name = "tokens",
              .dtype = "u32",
              .shape = {32},
              .slices = {{.tile = 3, .tile_address = 0x5'1000, .file_offset = 0, .size = 128}}}},
        .host_outputs = {
            {.name = "logits",
             .dtype = "f32",
             .shape = {4, 16},
             .slices = {{.tile = 5, .tile_address = 0x5'2000, .file_offset = 0, .size = 128},
                        {.tile = 6, .tile_address = 0x5'2000, .file_offset = 0x80, .size = 128}}}}};
    // The schedule stays on one line even though it holds lists, while buffers and bindings open
    // up with one field per line. Number lists such as words and shape also stay on one line, and
    // each slice takes a line of its own.
    EXPECT_EQ(to_text(graph), R"(ExecutableGraph{
  schedule Schedule{layouts [], phases [], allocations [], tile_count 0, peak_sram {}}
  initial_buffers [
    InitialBuffer{
      tile 1
      address 0x50000
      words [0x4180000F]
    }
  ]
  outputs []
  host_inputs [
    Binding{
      name "tokens"
      dtype "u32"
      shape [32]
      slices [
        RegionSlice{tile 3, tile_address 0x51000, file_offset 0x0, size 128}
      ]
    }
  ]
  host_outputs [
    Binding{
      name "logits"
      dtype "f32"
      shape [4, 16]
      slices [
        RegionSlice{tile 5, tile_address 0x52000, file_offset 0x0, size 128}
        RegionSlice{tile 6, tile_address 0x52000, file_offset 0x80, size 128}
      ]
    }
  ]
}
)");
}

} // namespace
} // namespace morv_runtime
