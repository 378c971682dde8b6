// SPDX-License-Identifier: Apache-2.0
// verify's time and memory follow the bytes that move, not the span of host memory and streams
// they lie in: 64 bytes each way, half a gigabyte into their streams, verify in a child process
// whose address space may grow by no more than 64 MiB beyond what it holds when it starts.

#include "model_graphs.hpp"

#include <morv/model/verify.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// AddressSanitizer reserves terabytes of shadow address space, so a limit on the address space
// says nothing under it; the ordinary builds hold the line.
#if defined(__SANITIZE_ADDRESS__)
#define MORV_ADDRESS_SPACE_UNLIMITED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORV_ADDRESS_SPACE_UNLIMITED 1
#endif
#endif

namespace morv_model {
namespace {

using morv_model_test::binding;

constexpr std::uint64_t FAR = 0x1F00'0000;
constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

// One 64-byte input and one 64-byte output on tile 1, both at stream offset FAR: host memory
// spans over a gigabyte of pages, the streams half a gigabyte each.
morv_runtime::ExecutableGraph far_graph() {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 1, .tile_address = 0x5'0400, .file_offset = FAR, .size = 64}})};
    graph.host_outputs = {
        binding({{.tile = 1, .tile_address = 0x6'0000, .file_offset = FAR, .size = 64}})};
    return graph;
}

#if defined(__linux__) && !defined(MORV_ADDRESS_SPACE_UNLIMITED)

// This process's address space in bytes, from /proc/self/status; 0 when it cannot be read.
std::uint64_t address_space() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

TEST(VerifyFootprint, FarStreamOffsetsCostTheirBytesNotTheirSpan) {
    const morv_runtime::ExecutableGraph graph = far_graph();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // 0 verified, 1 not verified, 2 out of memory, 3 no limit could be set.
        int outcome = 3;
        const std::uint64_t limit = address_space() + (64 * MIB);
        const rlimit address_limit{.rlim_cur = limit, .rlim_max = limit};
        if (limit > 64 * MIB && setrlimit(RLIMIT_AS, &address_limit) == 0) {
            try {
                const auto verification = verify(graph, 1);
                outcome = verification && verification->all_arrived() ? 0 : 1;
            } catch (const std::bad_alloc&) {
                outcome = 2;
            }
        }
        _exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not verified, 2: out of memory, 3: no limit set";
    // Milliseconds when nothing else runs; the margin is for a machine that is busy.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

#else

// No address-space limit to hold verify to in this build: the graph still verifies.
TEST(VerifyFootprint, FarStreamOffsetsCostTheirBytesNotTheirSpan) {
    const auto verification = verify(far_graph(), 1);
    ASSERT_TRUE(verification.has_value());
    EXPECT_TRUE(verification->all_arrived());
}

#endif

} // namespace
} // namespace morv_model
