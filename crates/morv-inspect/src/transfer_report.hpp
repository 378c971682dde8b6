// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `plan`, `program` and `explain` commands on one transfer.

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace morv_inspect {

// A transfer and how the user named it, e.g. "input transfer 1 (payload)".
struct ChosenTransfer {
    morv_runtime::HostTransfer transfer;
    std::string name;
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

// Plans and assembles the transfer's program for `role`, placed as print_program places it: true
// when both succeed; else prints the error exactly as the runtime gives it, then the diagnosis,
// and returns false.
[[nodiscard]] bool explain_transfer(std::ostream& out, const ChosenTransfer& chosen,
                                    morv_runtime::HostProgramRole role,
                                    const morv_runtime::ProgramPlacement& placement,
                                    std::uint32_t command_address);

} // namespace morv_inspect
