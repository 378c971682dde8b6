#pragma once

// The `plan`, `program` and `explain` commands on one transfer.

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace morv_inspect {

// Where a transfer's program lies in tile memory; the measuring addresses by default.
struct ProgramAddresses {
    std::uint32_t packet = morv_runtime::MEASURE_PACKET_ADDRESS;
    std::uint32_t command = morv_runtime::MEASURE_COMMAND_ADDRESS;
    std::uint32_t zero_read = morv_runtime::MEASURE_ZERO_READ_ADDRESS;
};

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

// The tile program for `role`, disassembled or (`hex`) as raw words. False, after printing the
// refusal and its diagnosis, when the program cannot be assembled.
[[nodiscard]] bool print_program(std::ostream& out, const ChosenTransfer& chosen,
                                 morv_runtime::HostProgramRole role,
                                 const ProgramAddresses& addresses, bool hex_words);

// Plans and assembles the transfer's program for `role`: true when both succeed; else prints the
// error exactly as the runtime gives it, then the diagnosis, and returns false.
[[nodiscard]] bool explain_transfer(std::ostream& out, const ChosenTransfer& chosen,
                                    morv_runtime::HostProgramRole role,
                                    const ProgramAddresses& addresses);

} // namespace morv_inspect
