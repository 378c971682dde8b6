// SPDX-License-Identifier: Apache-2.0
// Prints the library's version, lays out a graph with one host input and one host output binding,
// prints the layout, and assembles the complete tile program of the output's transfer.

#include <morv/runtime.hpp>
#include <morv/version.hpp>

#include <cstdlib>
#include <expected>
#include <iostream>

int main() {
    using morv_package::Binding;

    // The installed library's version; scripts/check-install.sh compares it with the package's.
    std::cout << "morv " << morv_exchange::version() << "\n\n";

    const Binding input{
        .name = "tokens",
        .dtype = "u32",
        .shape = {32},
        .slices = {{.tile = 3, .tile_address = 0x5'1000, .file_offset = 0, .size = 128}}};
    const Binding output{
        .name = "logits",
        .dtype = "f32",
        .shape = {64},
        .slices = {{.tile = 5, .tile_address = 0x5'2000, .file_offset = 0, .size = 256}}};
    const morv_runtime::ExecutableGraph graph{.schedule = {},
                                              .initial_buffers = {},
                                              .outputs = {},
                                              .host_inputs = {input},
                                              .host_outputs = {output}};

    const std::expected<morv_runtime::HostLayout, morv_runtime::Error> layout =
        morv_runtime::build_host_layout(graph);
    if (!layout) {
        std::cerr << "layout refused: " << layout.error() << '\n';
        return EXIT_FAILURE;
    }
    std::cout << *layout << "\n\n";

    // The output side opens with a command read; the ToHost transfer follows it.
    const morv_runtime::HostTransfer& transfer = layout->outputs.at(1);
    const auto program = morv_runtime::assemble_host_program(
        transfer, morv_runtime::HostProgramRole::Complete, morv_runtime::MEASURE_PACKET_ADDRESS,
        morv_runtime::COMMAND_WORD_ADDRESS, morv_runtime::MEASURE_ZERO_READ_ADDRESS);
    if (!program) {
        std::cerr << "program refused: " << program.error() << '\n';
        return EXIT_FAILURE;
    }
    std::cout << transfer << '\n' << *program << '\n';
    return EXIT_SUCCESS;
}
