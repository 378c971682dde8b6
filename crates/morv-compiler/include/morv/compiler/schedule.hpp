#pragma once

#include <morv/compiler/ids.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace morv_compiler {

// How a tensor is divided among the tiles of its layout.
enum class Sharding : std::uint8_t {
    Replicated = 0,
    Rows = 1,
    Columns = 2,
    Heads = 3,
};

// The placement of one tensor on tiles.
struct Layout {
    TensorId tensor;
    std::vector<std::uint16_t> tiles;
    Sharding sharding;
    // Byte alignment of the tensor's storage in tile memory.
    std::uint32_t alignment;

    friend bool operator==(const Layout&, const Layout&) = default;
};

// One movement of tensor data between two tiles in an exchange phase.
struct Transfer {
    std::uint16_t source_tile;
    std::uint16_t destination_tile;
    TensorId tensor;
    std::uint32_t bytes;

    friend bool operator==(const Transfer&, const Transfer&) = default;
};

// The key that selects a specialised kernel.
struct SpecializationKey {
    std::string operation;
    std::vector<std::uint64_t> shape;
    std::uint8_t worker_count;
    std::string role;
    std::uint32_t alignment;

    friend bool operator==(const SpecializationKey&, const SpecializationKey&) = default;
};

// The work of one tile in a compute phase.
struct KernelCommand {
    std::uint16_t tile;
    TensorId output;
    std::vector<TensorId> inputs;
    SpecializationKey specialization;

    friend bool operator==(const KernelCommand&, const KernelCommand&) = default;
};

// A phase that moves tensor data between tiles.
struct Exchange {
    std::vector<Transfer> transfers;

    friend bool operator==(const Exchange&, const Exchange&) = default;
};

// A phase that runs one operation of the graph as kernel commands on tiles.
struct Compute {
    OpId op;
    std::vector<KernelCommand> commands;

    friend bool operator==(const Compute&, const Compute&) = default;
};

// One step of the schedule; its position in Schedule::phases is its phase number.
using Phase = std::variant<Exchange, Compute>;

// The tensor's own storage.
struct Home {
    friend bool operator==(Home, Home) = default;
};

// A staging buffer for the exchange phase with number `phase`.
struct ExchangeStaging {
    std::uint64_t phase;

    friend bool operator==(ExchangeStaging, ExchangeStaging) = default;
};

// Why an allocation exists. The alternative's index is the kind's tag.
using AllocationKind = std::variant<Home, ExchangeStaging>;

enum class AllocationKindTag : std::uint8_t {
    Home = 0,
    ExchangeStaging = 1,
};

[[nodiscard]] constexpr AllocationKindTag allocation_kind_tag(const AllocationKind& kind) noexcept {
    return static_cast<AllocationKindTag>(kind.index()); // the index is 0 or 1
}

static_assert(allocation_kind_tag(Home{}) == AllocationKindTag::Home);
static_assert(allocation_kind_tag(ExchangeStaging{7}) == AllocationKindTag::ExchangeStaging);

// One region of tile memory assigned to a tensor.
struct Allocation {
    TensorId tensor;
    std::uint16_t tile;
    std::uint32_t address;
    std::uint32_t size;
    // The span of the schedule during which the region is in use; its units are the producer's.
    std::uint64_t live_from;
    std::uint64_t live_until;
    AllocationKind kind;

    friend bool operator==(const Allocation&, const Allocation&) = default;
};

// The whole compiled schedule of a graph.
struct Schedule {
    std::vector<Layout> layouts;
    std::vector<Phase> phases;
    std::vector<Allocation> allocations;
    std::uint16_t tile_count;
    // Peak tile memory use in bytes, by tile number, walked in ascending tile order.
    std::map<std::uint16_t, std::uint32_t> peak_sram;

    friend bool operator==(const Schedule&, const Schedule&) = default;
};

std::ostream& operator<<(std::ostream& out, Sharding sharding);
std::ostream& operator<<(std::ostream& out, const Layout& layout);
std::ostream& operator<<(std::ostream& out, const Transfer& transfer);
std::ostream& operator<<(std::ostream& out, const SpecializationKey& key);
std::ostream& operator<<(std::ostream& out, const KernelCommand& command);
std::ostream& operator<<(std::ostream& out, const Exchange& phase);
std::ostream& operator<<(std::ostream& out, const Compute& phase);
std::ostream& operator<<(std::ostream& out, Home kind);
std::ostream& operator<<(std::ostream& out, ExchangeStaging kind);
std::ostream& operator<<(std::ostream& out, const Allocation& allocation);
std::ostream& operator<<(std::ostream& out, const Schedule& schedule);

} // namespace morv_compiler
