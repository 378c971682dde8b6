// SPDX-License-Identifier: Apache-2.0
// Prints the library's version, lays out a graph with one host input and one host output binding,
// prints the layout, assembles the complete tile program of the output's transfer, and writes the
// graph as a JSON description that reads back to the same graph.

#include <morv/graph_json.hpp>
#include <morv/runtime.hpp>
#include <morv/version.hpp>

#include <cstdlib>
#include <expected>
#include <iostream>
#include <string>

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
    std::cout << transfer << '\n' << *program << "\n\n";

    const std::string description = morv_graph_json::write_graph_json(graph);
    const auto read_back = morv_graph_json::read_graph_json(description);
    if (!read_back) {
        std::cerr << "description refused: " << read_back.error() << '\n';
        return EXIT_FAILURE;
    }
    if (*read_back != graph) {
        std::cerr << "the description read back to another graph\n";
        return EXIT_FAILURE;
    }
    std::cout << description;
    return EXIT_SUCCESS;
}
