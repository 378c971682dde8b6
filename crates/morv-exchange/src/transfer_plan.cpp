// SPDX-License-Identifier: Apache-2.0
#include "diagnosis_rules.hpp"
#include "inline_planners.hpp"
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <type_traits>
#include <vector>

namespace morv_exchange {
namespace {

// What a list of `Entry` keeps of a chunk: all of it, or where it lies.
template <typename Entry>
constexpr Entry entry_of(const HostTransferChunk& chunk) noexcept {
    // The choice is made at compile time, and the branch not taken is discarded for that `Entry`.
    // That is why the plain `return chunk` below may stand here even though the range type is
    // built from three fields, not from a whole chunk.
    if constexpr (std::is_same_v<Entry, HostChunkRange>) {
        return {.tile_address = chunk.tile_address,
                .host_offset = chunk.host_offset,
                .bytes = chunk.bytes};
    } else {
        // Reached for each `Entry` other than HostChunkRange, so a new entry type must either be
        // constructible from a HostTransferChunk or get a branch of its own above.
        return chunk;
    }
}

// Plans an admitted transfer into the empty list `chunks`, leaving it empty when the transfer is
// not encodable.
template <typename Entry, typename Direction>
std::expected<void, Diagnosis> fill_plan(std::vector<Entry>& chunks, Direction packet,
                                         std::uint32_t tile_address, std::uint32_t host_offset,
                                         std::uint32_t bytes) {
    // Room for every chunk the loop can hand on, so the list never grows again.
    chunks.reserve(std::min(planned_chunk_bound(host_offset, bytes, Direction::long_max_bytes),
                            Direction::max_chunks));
    // A passing plan returns a result made here, not the loop's copied: the refusal it could hold
    // is large, and copying it whole would cost every plan.
    if (auto planned = plan_host_transfer(tile_address, host_offset, bytes, packet,
                                          [&chunks](const HostTransferChunk& chunk) {
                                              // Runs once for each chunk handed on, before it is
                                              // known whether the rest of the transfer can be
                                              // planned. Entries therefore stand in the list in
                                              // the order the loop plans them, and may be only the
                                              // front part of a plan until the loop returns.
                                              chunks.push_back(entry_of<Entry>(chunk));
                                          });
        !planned) {
        // The loop may have handed on chunks before it was refused: if three were pushed and the
        // fourth fails, three entries lie here that must not pass for a plan. Clearing drops them
        // but keeps the capacity, so a caller's reused list does not lose its storage to a
        // refusal.
        chunks.clear();
        return std::unexpected(planned.error());
    }
    // Success carries no value, because the plan itself is already in `chunks`.
    return {};
}

// The planners below are flattened so that the list's push_back is inlined into the planning
// loop: called out of line, it costs several times what the rest of a chunk in a run of long
// packets costs.

template <typename Direction>
std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_transfer(Direction packet, std::uint32_t tile_address, std::uint32_t host_offset,
              std::uint32_t bytes) {
    // Admission has to come first, since fill_plan takes an admitted transfer for granted and
    // reserves room from `host_offset` and `bytes` before it plans anything. A transfer refused
    // here returns before a list exists, so it costs no allocation.
    if (auto admitted = admits_transfer<Direction>(tile_address, host_offset, bytes); !admitted) {
        return std::unexpected(admitted.error());
    }
    std::vector<HostTransferChunk> chunks;
    // `Entry` is deduced from the list, so whole chunks are kept here. The list is new and thus
    // meets fill_plan's demand for an empty one.
    if (auto filled = fill_plan(chunks, packet, tile_address, host_offset, bytes); !filled) {
        return std::unexpected(filled.error());
    }
    // The local list is moved into the result, not copied, so the storage reserved in fill_plan is
    // what the caller receives.
    return chunks;
}

// Plans into `chunks`, replacing what it held; on a refusal `chunks` is left empty.
template <typename Entry, typename Direction>
std::expected<void, Diagnosis> plan_transfer_into(std::vector<Entry>& chunks, Direction packet,
                                                  std::uint32_t tile_address,
                                                  std::uint32_t host_offset, std::uint32_t bytes) {
    // Clearing comes before the admission test so that a transfer refused there also leaves the
    // list empty, rather than holding the plan of an earlier call. The capacity stays, so planning
    // again into the same list allocates only when the new plan's bound exceeds what the list
    // already has room for.
    chunks.clear();
    if (auto admitted = admits_transfer<Direction>(tile_address, host_offset, bytes); !admitted) {
        return std::unexpected(admitted.error());
    }
    // A refusal inside the loop is cleaned up by fill_plan, so both ways of failing end with an
    // empty list.
    return fill_plan(chunks, packet, tile_address, host_offset, bytes);
}

// Runs the same admission test and the same loop as the list planners but stores nothing, so a
// count needs no list. For the same direction and arguments the result equals the size of the list
// plan_transfer would return: five chunks handed on give a count of 5.
template <typename Direction>
std::expected<std::size_t, Diagnosis> count_chunks(Direction packet, std::uint32_t tile_address,
                                                   std::uint32_t host_offset, std::uint32_t bytes) {
    if (auto admitted = admits_transfer<Direction>(tile_address, host_offset, bytes); !admitted) {
        return std::unexpected(admitted.error());
    }
    std::size_t count = 0;
    if (auto planned = plan_host_transfer(tile_address, host_offset, bytes, packet,
                                          [&count](const HostTransferChunk&) { ++count; });
        !planned) {
        // The chunks counted before the refusal are dropped with `count`; the caller gets the
        // refusal alone and never a partial number.
        return std::unexpected(planned.error());
    }
    return count;
}

} // namespace

[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_host_to_tile_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                            std::uint32_t host_offset, std::uint32_t bytes) {
    // The lambda takes its direction as `auto`, so plan_transfer is instantiated for the type it
    // is handed. In this file the flag is true where whole chunks are kept and false where only
    // ranges are; a new caller has to choose it by what its list stores.
    return with_read_direction<true>(
        physical_tile, tile_address, host_offset, bytes,
        [&](auto packet) { return plan_transfer(packet, tile_address, host_offset, bytes); });
}

[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_tile_to_host_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                            std::uint32_t host_offset, std::uint32_t bytes) {
    // This way round the direction is always TileToHost, so it is built here directly and no
    // with_read_direction step is needed.
    return plan_transfer(TileToHost{physical_tile}, tile_address, host_offset, bytes);
}

[[gnu::flatten]] std::expected<void, Diagnosis>
plan_host_to_tile_into_diagnosed(std::vector<HostTransferChunk>& chunks,
                                 std::uint16_t physical_tile, std::uint32_t tile_address,
                                 std::uint32_t host_offset, std::uint32_t bytes) {
    return with_read_direction<true>(
        physical_tile, tile_address, host_offset, bytes, [&](auto packet) {
            return plan_transfer_into(chunks, packet, tile_address, host_offset, bytes);
        });
}

[[gnu::flatten]] std::expected<void, Diagnosis>
plan_host_to_tile_ranges_into_diagnosed(std::vector<HostChunkRange>& ranges,
                                        std::uint16_t physical_tile, std::uint32_t tile_address,
                                        std::uint32_t host_offset, std::uint32_t bytes) {
    // The flag is false because entry_of keeps only the two addresses and the byte count of each
    // chunk here; nothing else in a chunk reaches the caller.
    return with_read_direction<false>(
        physical_tile, tile_address, host_offset, bytes, [&](auto packet) {
            return plan_transfer_into(ranges, packet, tile_address, host_offset, bytes);
        });
}

// Being noexcept, this would end the program if anything beneath it threw. The callback in
// count_chunks only increments a number; adding a list or other allocation to that path would
// break the promise.
[[gnu::flatten]] std::expected<std::size_t, Diagnosis>
count_host_to_tile_chunks_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                    std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    // Counts with HostToTile itself, not with a direction chosen by with_read_direction as the
    // list planners do. A change to how chunks are cut must therefore hold for both, or counts and
    // plans would disagree.
    return count_chunks(HostToTile{physical_tile}, tile_address, host_offset, bytes);
}

[[gnu::flatten]] std::expected<std::size_t, Diagnosis>
count_tile_to_host_chunks_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                    std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    return count_chunks(TileToHost{physical_tile}, tile_address, host_offset, bytes);
}

// Answers only whether the transfer can be planned, giving neither chunks nor a count. The two
// check functions are the only entry points here that are not flattened.
std::expected<void, Diagnosis> check_tile_to_host_diagnosed(std::uint16_t physical_tile,
                                                            std::uint32_t tile_address,
                                                            std::uint32_t host_offset,
                                                            std::uint32_t bytes) noexcept {
    return confirm_tile_to_host(physical_tile, tile_address, host_offset, bytes);
}

// The narrower entry points, each the one run of its body narrowed, and the diagnose_* ones, each
// the run that keeps the least. The body is inlined into each, so that the narrowing reads the
// result where the body wrote it rather than through a copy.

[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_host_to_tile(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes) {
    // Repeats the body of plan_host_to_tile_diagnosed instead of calling it, so a change to one
    // has to be made in the other. Only the error type differs: ExchangeError in place of the full
    // Diagnosis.
    return narrow_refusal(with_read_direction<true>(
        physical_tile, tile_address, host_offset, bytes,
        [&](auto packet) { return plan_transfer(packet, tile_address, host_offset, bytes); }));
}

[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_tile_to_host(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes) {
    return narrow_refusal(
        plan_transfer(TileToHost{physical_tile}, tile_address, host_offset, bytes));
}

[[gnu::flatten]] std::expected<void, ExchangeError>
plan_host_to_tile_into(std::vector<HostTransferChunk>& chunks, std::uint16_t physical_tile,
                       std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    // Goes through the diagnosed entry point, so the list is treated alike in both: replaced on
    // success, and empty after plan_transfer_into refuses.
    return narrow_refusal(
        plan_host_to_tile_into_diagnosed(chunks, physical_tile, tile_address, host_offset, bytes));
}

[[gnu::flatten]] std::expected<void, ExchangeError>
plan_host_to_tile_ranges_into(std::vector<HostChunkRange>& ranges, std::uint16_t physical_tile,
                              std::uint32_t tile_address, std::uint32_t host_offset,
                              std::uint32_t bytes) {
    // The flag and the lambda must match those in plan_host_to_tile_ranges_into_diagnosed, whose
    // body is written out again here.
    return narrow_refusal(with_read_direction<false>(
        physical_tile, tile_address, host_offset, bytes, [&](auto packet) {
            return plan_transfer_into(ranges, packet, tile_address, host_offset, bytes);
        }));
}

[[gnu::flatten]] std::expected<std::size_t, ExchangeError>
count_host_to_tile_chunks(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    // The count passes through as it is; only a refusal changes type.
    return narrow_refusal(
        count_chunks(HostToTile{physical_tile}, tile_address, host_offset, bytes));
}

[[gnu::flatten]] std::expected<std::size_t, ExchangeError>
count_tile_to_host_chunks(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    return narrow_refusal(
        count_chunks(TileToHost{physical_tile}, tile_address, host_offset, bytes));
}

std::expected<void, ExchangeError> check_tile_to_host(std::uint16_t physical_tile,
                                                      std::uint32_t tile_address,
                                                      std::uint32_t host_offset,
                                                      std::uint32_t bytes) noexcept {
    return narrow_refusal(
        check_tile_to_host_diagnosed(physical_tile, tile_address, host_offset, bytes));
}

[[gnu::flatten]] std::optional<Diagnosis> diagnose_host_to_tile(std::uint16_t physical_tile,
                                                                std::uint32_t tile_address,
                                                                std::uint32_t host_offset,
                                                                std::uint32_t bytes) {
    // Counting walks the whole plan without a list, so it meets the same refusals as the diagnosed
    // count. The count itself is dropped, as the optional result has room only for a Diagnosis.
    return why(
        count_host_to_tile_chunks_diagnosed(physical_tile, tile_address, host_offset, bytes));
}

[[gnu::flatten]] std::optional<Diagnosis> diagnose_tile_to_host(std::uint16_t physical_tile,
                                                                std::uint32_t tile_address,
                                                                std::uint32_t host_offset,
                                                                std::uint32_t bytes) {
    // A refusal from admission and one from the middle of the loop both arrive here as the error
    // of the same result, so neither needs handling of its own.
    return why(
        count_tile_to_host_chunks_diagnosed(physical_tile, tile_address, host_offset, bytes));
}

} // namespace morv_exchange
