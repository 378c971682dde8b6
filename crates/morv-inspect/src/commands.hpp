// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the commands do once the command line is read: the values of their options, and one action
// per command that reports on standard output and returns the tool's exit status. main.cpp binds
// the options and picks the action.

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace morv_inspect {

// The tool's exit statuses, as main.cpp's opening comment states them.
inline constexpr int OK = 0;
inline constexpr int REFUSED = 1;
inline constexpr int BAD_INPUT = 2;

// Tells of bad input in one line on standard error; returns BAD_INPUT.
int bad_input(const std::string& line);

// How a command names one transfer: by side and index in the graph's layout, or by its fields.
struct TransferOptions {
    std::optional<std::size_t> input;
    std::optional<std::size_t> output;
    std::optional<morv_runtime::HostDirection> direction;
    std::uint16_t tile = 0;
    std::uint32_t tile_address = 0;
    std::uint32_t host_offset = 0;
    std::uint32_t bytes = 0;

    [[nodiscard]] bool given() const { return input || output || direction; }
};

// The values of every command's options. One command runs, so the commands share them: each takes
// the options it has, and the others keep their defaults.
struct Options {
    // A path, "-" for standard input, or empty when the command line names none.
    std::string graph;
    // Where the programs that a command assembles, runs or checks keep their words.
    morv_runtime::ProgramPlacement placement;
    TransferOptions transfer;
    morv_runtime::HostProgramRole role = morv_runtime::HostProgramRole::Complete;
    // A transfer given by its fields may land the command word elsewhere than a layout does.
    std::uint32_t command_address = morv_runtime::ProgramPlacement::command_address;
    bool json = false;
    bool hex = false;
    // `program`: every program of the layout instead of one transfer's.
    bool all = false;
    // `verify`: the verdict line only.
    bool quiet = false;
    std::string svg_path;
    // "A..B", "A" or empty for every page.
    std::string pages;
    std::uint64_t seed = 1;
};

// The actions, one per command.

// `layout`: the layout as tables (or JSON), with its findings when there are any.
[[nodiscard]] int show_layout(const Options& options);
// `check`: the findings and the memory of every tile where bytes would be lost.
[[nodiscard]] int check_layout(const Options& options);
// `plan`: the transfer's host packets.
[[nodiscard]] int show_plan(const Options& options);
// `program`: the transfer's tile program.
[[nodiscard]] int show_program(const Options& options);
// `explain`: why the transfer, or else the graph, is refused, or that it is accepted.
[[nodiscard]] int explain_refusal(const Options& options);
// `map`: the picture of the host pages.
[[nodiscard]] int draw_page_map(const Options& options);
// `verify`: the model runs every program and compares the bytes.
[[nodiscard]] int verify_on_model(const Options& options);

} // namespace morv_inspect
