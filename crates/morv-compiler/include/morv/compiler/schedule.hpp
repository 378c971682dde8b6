// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The compiled schedule of a graph: tensor layouts, exchange and compute phases and tile memory
/// allocations, as plain data.

#include <morv/compiler/ids.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace morv_compiler {

/// How a tensor is divided among the tiles of its layout.
enum class Sharding : std::uint8_t {
    Replicated = 0, ///< every tile holds the whole tensor
    Rows = 1,       ///< divided by rows
    Columns = 2,    ///< divided by columns
    Heads = 3,      ///< divided by heads
};

/// The placement of one tensor on tiles.
struct Layout {
    /// The tensor placed.
    TensorId tensor;
    /// The tiles that hold it.
    std::vector<std::uint16_t> tiles;
    /// How it is divided among `tiles`.
    Sharding sharding;
    /// Byte alignment of the tensor's storage in tile memory.
    std::uint32_t alignment;

    /// Equal when every field is equal.
    friend bool operator==(const Layout&, const Layout&) = default;
};

/// One movement of tensor data between two tiles in an exchange phase.
struct Transfer {
    /// The tile the data leaves.
    std::uint16_t source_tile;
    /// The tile the data reaches.
    std::uint16_t destination_tile;
    /// The tensor whose data moves.
    TensorId tensor;
    /// The number of bytes moved.
    std::uint32_t bytes;

    /// Equal when every field is equal.
    friend bool operator==(const Transfer&, const Transfer&) = default;
};

/// The key that selects a specialised kernel.
struct SpecializationKey {
    /// The operation's name, e.g. "add".
    std::string operation;
    /// The shape the kernel is specialised for.
    std::vector<std::uint64_t> shape;
    /// The number of workers that the kernel uses.
    std::uint8_t worker_count;
    /// The kernel's role within the operation, e.g. "main".
    std::string role;
    /// The byte alignment that the kernel assumes.
    std::uint32_t alignment;

    /// Equal when every field is equal.
    friend bool operator==(const SpecializationKey&, const SpecializationKey&) = default;
};

/// The work of one tile in a compute phase.
struct KernelCommand {
    /// The tile that runs the kernel.
    std::uint16_t tile;
    /// The tensor the kernel writes.
    TensorId output;
    /// The tensors the kernel reads, in order.
    std::vector<TensorId> inputs;
    /// The kernel chosen.
    SpecializationKey specialization;

    /// Equal when every field is equal.
    friend bool operator==(const KernelCommand&, const KernelCommand&) = default;
};

/// A phase that moves tensor data between tiles.
struct Exchange {
    /// The tile-to-tile movements of the phase.
    std::vector<Transfer> transfers;

    /// Equal when every field is equal.
    friend bool operator==(const Exchange&, const Exchange&) = default;
};

/// A phase that runs one operation of the graph as kernel commands on tiles.
struct Compute {
    /// The operation run.
    OpId op;
    /// One command per tile that takes part.
    std::vector<KernelCommand> commands;

    /// Equal when every field is equal.
    friend bool operator==(const Compute&, const Compute&) = default;
};

/// One step of the schedule; its position in Schedule::phases is its phase number.
using Phase = std::variant<Exchange, Compute>;

/// The tensor's own storage.
struct Home {
    /// Every Home is equal.
    friend bool operator==(Home, Home) = default;
};

/// A staging buffer for the exchange phase with number `phase`.
struct ExchangeStaging {
    /// The number of the exchange phase staged for.
    std::uint64_t phase;

    /// Equal when every field is equal.
    friend bool operator==(ExchangeStaging, ExchangeStaging) = default;
};

/// Why an allocation exists. The alternative's index is the kind's tag.
using AllocationKind = std::variant<Home, ExchangeStaging>;

/// The tag of an AllocationKind: the index of its alternative.
enum class AllocationKindTag : std::uint8_t {
    Home = 0,            ///< the tensor's own storage
    ExchangeStaging = 1, ///< a staging buffer of an exchange phase
};

/// The tag of `kind`.
[[nodiscard]] constexpr AllocationKindTag allocation_kind_tag(const AllocationKind& kind) noexcept {
    return static_cast<AllocationKindTag>(kind.index()); // the index is 0 or 1
}

static_assert(allocation_kind_tag(Home{}) == AllocationKindTag::Home);
static_assert(allocation_kind_tag(ExchangeStaging{7}) == AllocationKindTag::ExchangeStaging);

/// One region of tile memory assigned to a tensor.
struct Allocation {
    /// The tensor the region holds.
    TensorId tensor;
    /// The tile whose memory holds the region.
    std::uint16_t tile;
    /// The region's first byte in tile memory.
    std::uint32_t address;
    /// The region's size in bytes.
    std::uint32_t size;
    /// The start of the span of the schedule during which the region is in use; the span's units
    /// are the producer's.
    std::uint64_t live_from;
    /// The end of that span.
    std::uint64_t live_until;
    /// Why the region exists.
    AllocationKind kind;

    /// Equal when every field is equal.
    friend bool operator==(const Allocation&, const Allocation&) = default;
};

/// The whole compiled schedule of a graph.
struct Schedule {
    /// Where each tensor lives.
    std::vector<Layout> layouts;
    /// The phases in the order in which they run.
    std::vector<Phase> phases;
    /// Every region of tile memory the schedule uses.
    std::vector<Allocation> allocations;
    /// The number of tiles the schedule runs on.
    std::uint16_t tile_count;
    /// Peak tile memory use in bytes, by tile number, walked in ascending tile order.
    std::map<std::uint16_t, std::uint32_t> peak_sram;

    /// Equal when every field is equal.
    friend bool operator==(const Schedule&, const Schedule&) = default;
};

/// The enumerator's name, e.g. "Rows"; a value outside the enumeration as "Sharding(200)".
std::ostream& operator<<(std::ostream& out, Sharding sharding);

/// Debug form, e.g. `Layout{tensor TensorId(1), tiles [0, 1471], sharding Columns, alignment 64}`.
std::ostream& operator<<(std::ostream& out, const Layout& layout);

/// Debug form, e.g.
/// `Transfer{source_tile 3, destination_tile 1000, tensor TensorId(5), bytes 4096}`.
std::ostream& operator<<(std::ostream& out, const Transfer& transfer);

/// Debug form: `SpecializationKey{...}` with each field by name, strings quoted.
std::ostream& operator<<(std::ostream& out, const SpecializationKey& key);

/// Debug form: `KernelCommand{...}` with each field by name.
std::ostream& operator<<(std::ostream& out, const KernelCommand& command);

/// Debug form: `Exchange{transfers [...]}`.
std::ostream& operator<<(std::ostream& out, const Exchange& phase);

/// Debug form, e.g. `Compute{op OpId(30), commands []}`.
std::ostream& operator<<(std::ostream& out, const Compute& phase);

/// Debug form: `Home`.
std::ostream& operator<<(std::ostream& out, Home kind);

/// Debug form, e.g. `ExchangeStaging{phase 14}`.
std::ostream& operator<<(std::ostream& out, ExchangeStaging kind);

/// Debug form: `Allocation{...}` with each field by name, the address in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Allocation& allocation);

/// Debug form, e.g.
/// `Schedule{layouts [], phases [], allocations [], tile_count 1472, peak_sram {}}`.
std::ostream& operator<<(std::ostream& out, const Schedule& schedule);

} // namespace morv_compiler
