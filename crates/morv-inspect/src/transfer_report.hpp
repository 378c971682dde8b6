// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `plan`, `program` and `explain` commands on one transfer.

#include <morv/exchange/tile_programs.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace morv_inspect {

// Where a transfer of a layout lies: its side and index, and the binding it moves.
struct TransferPlace {
    morv_runtime::LayoutSide side;
    std::size_t index;
    // None for a command read.
    std::optional<std::size_t> binding;
    std::string binding_name;
};

// A transfer and how the user named it, e.g. "input transfer 1 (payload)"; its place when it was
// named by side and index.
struct ChosenTransfer {
    morv_runtime::HostTransfer transfer;
    std::string name;
    std::optional<TransferPlace> place = std::nullopt;
};

// "to-tile, tile 0, tile address 0x53000, host offset 0x40, 1024 bytes".
[[nodiscard]] std::string describe(const morv_runtime::HostTransfer& transfer);

// The transfer's host packets with their decoded headers. False, after printing the refusal and
// its diagnosis to `out`, when the planner refuses the transfer.
[[nodiscard]] bool print_plan(std::ostream& out, const ChosenTransfer& chosen);

// The tile program for `role` at `placement`, disassembled or (`hex`) as raw words; a command read
// lands the command word at `command_address` (a transfer given by its fields may land it
// elsewhere than a layout does). False, after printing the refusal and its diagnosis, when the
// program cannot be assembled.
[[nodiscard]] bool print_program(std::ostream& out, const ChosenTransfer& chosen,
                                 morv_runtime::HostProgramRole role,
                                 const morv_runtime::ProgramPlacement& placement,
                                 std::uint32_t command_address, bool hex_words);

// "Tile program, <role> role: ..." and the program, disassembled or (`hex`) as raw words, its
// packet words at `packet_address`.
void print_program_words(std::ostream& out, const morv_exchange::TileToHostProgram& program,
                         morv_runtime::HostProgramRole role, std::uint32_t packet_address,
                         bool hex_words);

// The program's instruction words and packet words as JSON: "instructions", "packet_words".
void add_program_words_json(nlohmann::json& entry, const morv_exchange::TileToHostProgram& program);

// The same as print_plan, print_program and explain_transfer, as JSON documents of the formats
// "morv-inspect/plan", "morv-inspect/program" and "morv-inspect/explain"; a refusal as the
// document's "refusal". The same results.
[[nodiscard]] bool print_plan_json(std::ostream& out, const ChosenTransfer& chosen);
[[nodiscard]] bool print_program_json(std::ostream& out, const ChosenTransfer& chosen,
                                      morv_runtime::HostProgramRole role,
                                      const morv_runtime::ProgramPlacement& placement,
                                      std::uint32_t command_address);
[[nodiscard]] bool explain_transfer_json(std::ostream& out, const ChosenTransfer& chosen,
                                         morv_runtime::HostProgramRole role,
                                         const morv_runtime::ProgramPlacement& placement,
                                         std::uint32_t command_address);

// Plans and assembles the transfer's program for `role`, placed as print_program places it: true
// when both succeed; else prints the error exactly as the runtime gives it, then the diagnosis,
// and returns false.
[[nodiscard]] bool explain_transfer(std::ostream& out, const ChosenTransfer& chosen,
                                    morv_runtime::HostProgramRole role,
                                    const morv_runtime::ProgramPlacement& placement,
                                    std::uint32_t command_address);

} // namespace morv_inspect
