// The five program assemblers, the runtime's assembly by direction and role, and its host packet
// size. Programs of tile-to-host transfers grow with the transfer; their allocations must not.

#include "allocation_report.hpp"

#include <morv/exchange/tile_programs.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morv_bench {
namespace {

using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;
using morv_runtime::MEASURE_COMMAND_ADDRESS;
using morv_runtime::MEASURE_PACKET_ADDRESS;
using morv_runtime::MEASURE_ZERO_READ_ADDRESS;

constexpr std::uint16_t PHYSICAL_TILE = 5;
// A read of one packet lands in the exchange window from this address.
constexpr std::uint32_t READ_TILE_ADDRESS = 0x5'0400;
// Tile-to-host data lies from here up to 0x100000, where the data sends' word addresses end:
// 640 KiB at most.
constexpr std::uint32_t WRITE_TILE_ADDRESS = 0x6'0000;
// A multiple of 64, but not of 256. The largest read, 1024 bytes, ends at 0x1440, while a write of
// 4096 bytes runs past 0x2000 to 0x2040.
constexpr std::uint32_t HOST_OFFSET = 0x1040;
constexpr std::uint32_t COMMAND_HOST_OFFSET = 0x2000;

// One packet: a short one and long ones up to the largest.
const std::vector<std::int64_t> READ_BYTES{4, 256, 1024};
// 4 bytes up to the 640 KiB a tile-to-host program can send.
const std::vector<std::int64_t> WRITE_BYTES{4, 256, 4096, 65536, 655360};

// Call this only from benchmarks registered with an argument, since `range(0)` reads the first
// one.
std::uint32_t bytes_argument(const benchmark::State& state) {
    return static_cast<std::uint32_t>(state.range(0)); // every registered size is below 4 GiB
}

// Runs `assemble` in the loop, skipping the benchmark if it fails, and reports allocations per
// call and the transfer's bytes.
template <typename Assemble>
void run_assembly(benchmark::State& state, std::uint32_t bytes, Assemble assemble) {
    // The loop below does not look at its results, so failure has to be caught here; `assemble`
    // must therefore give the same outcome on every call. The probe is destroyed with this `if`,
    // before the allocation count is created, which keeps its own allocations out of the report.
    if (const auto probe = assemble(); !probe) {
        state.SkipWithError("the transfer does not assemble");
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        // The result dies at the end of each iteration, so every call builds a new one and the
        // time includes its destruction.
        auto program = assemble();
        benchmark::DoNotOptimize(program);
    }
    report_allocations(state, allocations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t{bytes});
}

void assemble_host_to_tile_program(benchmark::State& state) {
    const std::uint32_t bytes = bytes_argument(state);
    run_assembly(state, bytes, [bytes] {
        return morv_exchange::assemble_host_to_tile_program(
            PHYSICAL_TILE, READ_TILE_ADDRESS, HOST_OFFSET, bytes, MEASURE_PACKET_ADDRESS);
    });
}

BENCHMARK(assemble_host_to_tile_program)->ArgName("bytes")->ArgsProduct({READ_BYTES});

void assemble_host_command_read_program(benchmark::State& state) {
    // A command read has no size argument; 4 is its byte count for the throughput figure, the same
    // size that `command_bytes` lists below.
    run_assembly(state, 4, [] {
        return morv_exchange::assemble_host_command_read_program(
            MEASURE_PACKET_ADDRESS, MEASURE_COMMAND_ADDRESS, COMMAND_HOST_OFFSET);
    });
}

BENCHMARK(assemble_host_command_read_program);

void assemble_tile_to_host_program(benchmark::State& state) {
    const std::uint32_t bytes = bytes_argument(state);
    run_assembly(state, bytes, [bytes] {
        return morv_exchange::assemble_tile_to_host_program(
            PHYSICAL_TILE, WRITE_TILE_ADDRESS, HOST_OFFSET, bytes, MEASURE_PACKET_ADDRESS,
            MEASURE_ZERO_READ_ADDRESS);
    });
}

BENCHMARK(assemble_tile_to_host_program)->ArgName("bytes")->ArgsProduct({WRITE_BYTES});

void assemble_tile_to_host_source_program(benchmark::State& state) {
    const std::uint32_t bytes = bytes_argument(state);
    run_assembly(state, bytes, [bytes] {
        return morv_exchange::assemble_tile_to_host_source_program(
            PHYSICAL_TILE, WRITE_TILE_ADDRESS, HOST_OFFSET, bytes, MEASURE_PACKET_ADDRESS,
            MEASURE_ZERO_READ_ADDRESS);
    });
}

BENCHMARK(assemble_tile_to_host_source_program)->ArgName("bytes")->ArgsProduct({WRITE_BYTES});

void assemble_tile_to_host_coordinator_program(benchmark::State& state) {
    // The argument here is a number of headers, not of bytes, and 0 is passed on as the byte count
    // because this program is sized by headers alone.
    const auto header_count = static_cast<std::size_t>(state.range(0));
    run_assembly(state, 0, [header_count] {
        return morv_exchange::assemble_tile_to_host_coordinator_program(MEASURE_PACKET_ADDRESS,
                                                                        header_count);
    });
}

// The largest count is one more than the 655360 / 256 = 2560 packets of 256 bytes that the largest
// entry of WRITE_BYTES fills.
BENCHMARK(assemble_tile_to_host_coordinator_program)
    ->ArgName("headers")
    ->ArgsProduct({{1, 16, 256, 2561}});

// A transfer of 4 GiB - 64 bytes: about 16.7 million packets whose headers no send can reach. Each
// form refuses it by counting the packets, never by building their plan.
constexpr std::uint32_t UNSENDABLE_BYTES = 0xFFFF'FFC0;

// Here failure is the expected outcome, so `run_assembly`, which skips on failure, cannot be used;
// the loop checks each result itself.
void refuse_unsendable_transfer(benchmark::State& state, HostProgramRole role) {
    // With both addresses at 0 the transfer ends at 0xFFFF'FFC0, which still fits in 32 bits.
    const HostTransfer unsendable{.direction = HostDirection::ToHost,
                                  .physical_tile = PHYSICAL_TILE,
                                  .tile_address = 0,
                                  .host_offset = 0,
                                  .bytes = UNSENDABLE_BYTES};
    const AllocationCount allocations;
    for (auto _ : state) {
        auto program =
            morv_runtime::assemble_host_program(unsendable, role, MEASURE_PACKET_ADDRESS,
                                                MEASURE_COMMAND_ADDRESS, MEASURE_ZERO_READ_ADDRESS);
        // An unexpected success has to leave the loop by hand, because SkipWithError only marks
        // the run; returning also passes over the allocation report.
        if (program) {
            state.SkipWithError("the unsendable transfer assembled");
            return;
        }
        benchmark::DoNotOptimize(program);
    }
    report_allocations(state, allocations);
}

BENCHMARK_CAPTURE(refuse_unsendable_transfer, complete, HostProgramRole::Complete)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refuse_unsendable_transfer, source, HostProgramRole::Source)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refuse_unsendable_transfer, coordinator, HostProgramRole::Coordinator)
    ->Unit(benchmark::kMillisecond);

// For a command read `bytes` is ignored and the size comes from `command_read_transfer`, so
// callers report the `bytes` of the returned transfer, not their own argument.
HostTransfer transfer(HostDirection direction, std::uint32_t bytes) {
    switch (direction) {
    case HostDirection::CommandRead:
        return morv_runtime::command_read_transfer(COMMAND_HOST_OFFSET);
    case HostDirection::ToTile:
        return {.direction = direction,
                .physical_tile = PHYSICAL_TILE,
                .tile_address = READ_TILE_ADDRESS,
                .host_offset = HOST_OFFSET,
                .bytes = bytes};
    // Leaving the switch for the final return gives every path a value, and having no default lets
    // the compiler warn when an enumerator is added without a case.
    case HostDirection::ToHost:
        break;
    }
    return {.direction = HostDirection::ToHost,
            .physical_tile = PHYSICAL_TILE,
            .tile_address = WRITE_TILE_ADDRESS,
            .host_offset = HOST_OFFSET,
            .bytes = bytes};
}

void assemble_host_program(benchmark::State& state, HostDirection direction, HostProgramRole role) {
    const HostTransfer host_transfer = transfer(direction, bytes_argument(state));
    // Capturing the local transfer by reference is sound because `run_assembly` makes all its
    // calls before it returns.
    run_assembly(state, host_transfer.bytes, [&host_transfer, role] {
        return morv_runtime::assemble_host_program(host_transfer, role, MEASURE_PACKET_ADDRESS,
                                                   MEASURE_COMMAND_ADDRESS,
                                                   MEASURE_ZERO_READ_ADDRESS);
    });
}

void host_packet_size(benchmark::State& state, HostDirection direction) {
    const HostTransfer host_transfer = transfer(direction, bytes_argument(state));
    // The result is a size and not a program, which `run_assembly` accepts because it only tests
    // the result for success and keeps it alive.
    run_assembly(state, host_transfer.bytes,
                 [&host_transfer] { return morv_runtime::host_packet_size(host_transfer); });
}

// Initialising this constant registers the benchmarks before main runs. READ_BYTES and WRITE_BYTES
// must stay above it: objects in one file are initialised in order of definition, and the lambda
// reads both lists.
[[maybe_unused]] const bool registered = [] {
    struct Case {
        const char* name;
        HostDirection direction;
        HostProgramRole role;
        const std::vector<std::int64_t>* bytes;
    };
    static const std::vector<std::int64_t> command_bytes{4};
    const Case cases[] = {
        {"command_read/complete", HostDirection::CommandRead, HostProgramRole::Complete,
         &command_bytes},
        {"to_tile/complete", HostDirection::ToTile, HostProgramRole::Complete, &READ_BYTES},
        {"to_host/complete", HostDirection::ToHost, HostProgramRole::Complete, &WRITE_BYTES},
        {"to_host/coordinator", HostDirection::ToHost, HostProgramRole::Coordinator, &WRITE_BYTES},
        {"to_host/source", HostDirection::ToHost, HostProgramRole::Source, &WRITE_BYTES},
    };
    for (const Case& entry : cases) {
        // The joined name is a temporary that lasts until the end of this statement; the library
        // keeps its own copy. The single list given to ArgsProduct yields one run per size.
        benchmark::RegisterBenchmark((std::string("assemble_host_program/") + entry.name).c_str(),
                                     assemble_host_program, entry.direction, entry.role)
            ->ArgName("bytes")
            ->ArgsProduct({*entry.bytes});
        // The packet size does not depend on a role, so only the complete rows register it;
        // otherwise the three to_host rows would register the same name three times.
        if (entry.role == HostProgramRole::Complete) {
            // Takes the characters before the slash as a pointer and a length: "to_host/complete"
            // has its slash at 7 and gives "to_host". Every complete row needs a slash in its
            // name, or the length would be npos.
            const std::string direction(entry.name, std::string(entry.name).find('/'));
            benchmark::RegisterBenchmark(("host_packet_size/" + direction).c_str(),
                                         host_packet_size, entry.direction)
                ->ArgName("bytes")
                ->ArgsProduct({*entry.bytes});
        }
    }
    return true;
}();

} // namespace
} // namespace morv_bench
