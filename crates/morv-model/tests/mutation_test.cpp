// The model is no tautology: one bit flipped in a header word, a send operand or a host slice's
// offset makes verify fail, by a byte that did not arrive, a stray packet or a refused run.

#include "model_graphs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace morv_model {
namespace {

using morv_model_test::binding;

// One input slice of one packet and one output slice of two chunks, on tile 5.
morv_runtime::ExecutableGraph small_graph() {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 5, .tile_address = 0x5'0400, .file_offset = 0, .size = 256}})};
    graph.host_outputs = {
        binding({{.tile = 5, .tile_address = 0x6'0000, .file_offset = 0, .size = 320}})};
    return graph;
}

class Mutation : public testing::Test {
protected:
    void SetUp() override {
        auto built = morv_runtime::build_host_layout(graph_);
        ASSERT_TRUE(built) << built.error();
        layout_ = *built;
        auto assembled = assemble_exchange_programs(layout_);
        ASSERT_TRUE(assembled) << assembled.error();
        programs_ = *assembled;
    }

    // Why verify fails for the mutated layout or programs; empty when it passes.
    [[nodiscard]] std::string caught(const morv_runtime::HostLayout& layout,
                                     const ExchangePrograms& programs) const {
        const auto verification = verify(graph_, layout, programs, 11);
        std::ostringstream why;
        if (!verification) {
            why << verification.error();
        } else if (!verification->all_arrived()) {
            why << *verification;
        }
        return why.str();
    }

    morv_runtime::ExecutableGraph graph_ = small_graph();
    morv_runtime::HostLayout layout_;
    ExchangePrograms programs_;
};

TEST_F(Mutation, UnmutatedGraphPasses) {
    EXPECT_EQ(caught(layout_, programs_), "");
}

// Which word of which program a flip goes to.
struct Target {
    std::string name;
    std::vector<morv_exchange::TileToHostProgram> ExchangePrograms::*list;
    bool packet_word;
    std::size_t program;
    std::size_t word;
};

std::vector<std::uint32_t>& words_of(ExchangePrograms& programs, const Target& target) {
    morv_exchange::TileToHostProgram& program = (programs.*target.list)[target.program];
    return target.packet_word ? program.packet_words : program.instructions;
}

TEST_F(Mutation, EveryBitOfAHeaderWordIsCaught) {
    // The input program of the one packet (transfer 1) and the output program of the slice
    // (transfer 1): the read header's words and the first chunk header's words.
    const std::vector<Target> targets = {
        {"read header word0", &ExchangePrograms::inputs, true, 1, 4},
        {"read header word1", &ExchangePrograms::inputs, true, 1, 5},
        {"chunk header word0", &ExchangePrograms::outputs, true, 1, 0},
        {"chunk header word1", &ExchangePrograms::outputs, true, 1, 1},
        {"command read header word1", &ExchangePrograms::inputs, true, 0, 5},
    };
    for (const Target& target : targets) {
        for (unsigned bit = 0; bit < 32; ++bit) {
            SCOPED_TRACE(target.name + " bit " + std::to_string(bit));
            ExchangePrograms mutated = programs_;
            words_of(mutated, target)[target.word] ^= 1U << bit;
            EXPECT_NE(caught(layout_, mutated), "");
        }
    }
}

// Two flips move no byte out of place, and the model, which gives the pairs that are no packets no
// meaning and asks no stream to close, lets them pass: the request send moved 16 bytes on sends
// the read header a second time in place of the request pair (the same bytes are read twice), and
// the closing send moved 8 bytes on sends the xreq pair in place of the closing packet (the
// stream ends unclosed after every byte was written).
TEST_F(Mutation, EveryBitOfASendOperandIsCaughtButTwoThatMoveNoByte) {
    // Operand bits 0 to 26: direction, base word and count. The input program's request and
    // read header sends; the output program's xreq send, chunk header send, data send and
    // closing send.
    const std::vector<Target> targets = {
        {"request send", &ExchangePrograms::inputs, false, 1, 5},
        {"read header send", &ExchangePrograms::inputs, false, 1, 6},
        {"xreq send", &ExchangePrograms::outputs, false, 1, 3},
        {"chunk header send", &ExchangePrograms::outputs, false, 1, 12},
        {"data send", &ExchangePrograms::outputs, false, 1, 13},
        {"closing send", &ExchangePrograms::outputs, false, 1, 17},
    };
    std::vector<std::string> uncaught;
    for (const Target& target : targets) {
        for (unsigned bit = 0; bit < 27; ++bit) {
            ExchangePrograms mutated = programs_;
            words_of(mutated, target)[target.word] ^= 1U << bit;
            if (caught(layout_, mutated).empty()) {
                uncaught.push_back(target.name + " bit " + std::to_string(bit));
            }
        }
    }
    EXPECT_EQ(uncaught, (std::vector<std::string>{"request send bit 5", "closing send bit 4"}));
}

TEST_F(Mutation, EveryLowBitOfAHostSlicesOffsetIsCaught) {
    for (const bool input : {true, false}) {
        for (unsigned bit = 0; bit < 12; ++bit) {
            for (const bool page_offset : {true, false}) {
                SCOPED_TRACE(std::string(input ? "input" : "output") + " slice "
                             + (page_offset ? "page_offset" : "file_offset") + " bit "
                             + std::to_string(bit));
                morv_runtime::HostLayout mutated = layout_;
                morv_package::HostSlice& slice = input ? mutated.protocol.calls[0].inputs[0]
                                                       : mutated.protocol.calls[0].outputs[0];
                (page_offset ? slice.page_offset : slice.file_offset) ^= std::uint64_t{1} << bit;
                EXPECT_NE(caught(mutated, programs_), "");
            }
        }
    }
}

} // namespace
} // namespace morv_model
