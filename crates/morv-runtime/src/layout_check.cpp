// SPDX-License-Identifier: Apache-2.0
#include "host_program_verdict.hpp"
#include "layout_check_order.hpp"
#include "layout_check_ranges.hpp"
#include "transfer_origins.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/layout_check.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_exchange::Diagnosis;
using morv_exchange::HOST_EXCHANGE_WINDOW_BASE;
using morv_exchange::HOST_EXCHANGE_WINDOW_END;
using morv_package::Binding;

// The first tile address that no send can name: a send names a word address of 18 bits.
constexpr std::uint64_t SEND_REACH_END = 0x10'0000;
constexpr std::uint64_t ADDRESS_SPACE_END = std::uint64_t{1} << 32;
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The smallest transfer of each direction, by the direction's value. A program checks the
// placement the same way whatever its transfer (a larger one only lays its packet words further),
// so the placement that the exchange refuses for one of these it refuses for every program of
// that direction whose transfer passes its own checks.
constexpr std::array<HostTransfer, 3> SMALLEST_TRANSFERS = {
    command_read_transfer(0),
    HostTransfer{.direction = HostDirection::ToTile,
                 .physical_tile = 0,
                 .tile_address = HOST_EXCHANGE_WINDOW_BASE,
                 .host_offset = 0,
                 .bytes = COMMAND_WORD_BYTES},
    HostTransfer{.direction = HostDirection::ToHost,
                 .physical_tile = 0,
                 .tile_address = 0,
                 .host_offset = 0,
                 .bytes = COMMAND_WORD_BYTES},
};

static_assert(SMALLEST_TRANSFERS[std::to_underlying(HostDirection::CommandRead)].direction
                  == HostDirection::CommandRead
              && SMALLEST_TRANSFERS[std::to_underlying(HostDirection::ToTile)].direction
                     == HostDirection::ToTile
              && SMALLEST_TRANSFERS[std::to_underlying(HostDirection::ToHost)].direction
                     == HostDirection::ToHost);

// Whether two refusals break the same rule at the same place. A send's value is the address it
// sends from, which for the xreq pair grows with the transfer's packets: it is left out.
[[nodiscard]] bool same_reason(const Diagnosis& a, const Diagnosis& b) noexcept {
    return a.rule == b.rule && a.packet == b.packet && a.send == b.send;
}

// The rule's severity: warnings where the device's behaviour is not stated.
[[nodiscard]] Severity severity_of(CheckRule rule) noexcept {
    switch (rule) {
    case CheckRule::InputOverlap:
    case CheckRule::CommandWord:
    case CheckRule::PacketWords:
    case CheckRule::Program:
    case CheckRule::Placement:
        return Severity::Error;
    case CheckRule::WindowEnd:
    case CheckRule::OutputOverlap:
    case CheckRule::TileAlias:
        return Severity::Warning;
    }
    return Severity::Error;
}

class Checker {
public:
    Checker(const ExecutableGraph& graph, const HostLayout& layout,
            const ProgramPlacement& placement)
        : graph_(graph), layout_(layout), placement_(placement) {}

    std::expected<LayoutCheck, Error> run() {
        for (const LayoutSide side : {LayoutSide::Input, LayoutSide::Output}) {
            const std::span<const HostTransfer> transfers = side_transfers(layout_, side);
            std::vector<ProgramArea> areas;
            if (auto walked = programs(side, transfers, areas); !walked) {
                return std::unexpected(walked.error());
            }
            auto slices = slice_bytes(graph_, side);
            if (!slices) {
                return std::unexpected(slices.error());
            }
            const bool reads_command =
                std::ranges::any_of(transfers, [](const HostTransfer& transfer) {
                    return transfer.direction == HostDirection::CommandRead;
                });
            if (reads_command) {
                command_word_on_packet_words(side, areas);
            }
            for (const SliceBytes& slice : *slices) {
                if (reads_command) {
                    over_command_word(side, slice);
                }
                over_packet_words(side, slice, areas);
                if (side == LayoutSide::Input) {
                    past_window_end(slice);
                }
            }
            overlaps(side, *slices);
            if (side == LayoutSide::Input) {
                tile_aliases(*slices);
            }
        }
        placement_findings();
        return written(found_in_order(found_));
    }

private:
    // The other party of a finding: the slice `other`.
    static void clashes_with(Found& found, const SliceBytes& other) {
        found.other = other.number;
        found.other_begin = other.begin;
        found.other_end = other.end();
    }

    static Found make(CheckRule rule, LayoutSide side, std::uint16_t tile, std::uint64_t begin,
                      std::uint64_t end, const SliceBytes* slice, PartyKind party) {
        return {.rule = rule,
                .side = side,
                .tile = tile,
                .party = party,
                .begin = begin,
                .end = end,
                .slice = slice != nullptr ? slice->number : NONE,
                .other = NONE,
                .other_begin = 0,
                .other_end = 0,
                .program = NONE};
    }

    // Every transfer whose complete program the exchange layer refuses, and the side's program
    // areas (as program_areas gives them) from the same runs. A ToHost transfer's
    // coordinator and source programs are the complete program's two halves, with their packet
    // words where the complete program has them, so they assemble whenever it does; the model
    // assembles the complete program first and stops at its refusal. A refusal for the reason
    // that the placement itself is refused joins that one placement finding instead.
    std::expected<void, Error> programs(LayoutSide side, std::span<const HostTransfer> transfers,
                                        std::vector<ProgramArea>& areas) {
        return walk_transfers(
            graph_, layout_, side, [&](std::size_t index, std::optional<BindingSlice> origin) {
                const HostTransfer& transfer = transfers[index];
                // The checks alone, in one run: a passing program builds no word.
                std::optional<std::uint64_t> area_bytes;
                const std::optional<morv_exchange::Diagnosis> exchange =
                    judge_host_program(transfer, placement_, area_bytes);
                // A transfer that cannot be planned has no program, and a program finding.
                if (area_bytes) {
                    widen_program_area(areas, transfer.physical_tile, index, *area_bytes);
                }
                if (!exchange) {
                    return;
                }
                const auto placed = [&] {
                    ProgramDiagnosis program =
                        placed_program(graph_, side, index, transfer, origin);
                    program.error = Error::exchange(exchange->error);
                    program.exchange = exchange;
                    return program;
                };
                if (joins_placement_fault(side, transfer, *exchange, placed)) {
                    return;
                }
                const bool reach = exchange->rule == morv_exchange::DiagnosisRule::SendReach;
                const std::uint64_t begin = transfer.direction == HostDirection::CommandRead
                                                ? ProgramPlacement::command_address
                                                : transfer.tile_address;
                const std::uint64_t end = begin + transfer.bytes;
                Found found = make(CheckRule::Program, side, transfer.physical_tile, begin, end,
                                   nullptr, reach ? PartyKind::SendReach : PartyKind::ExchangeRule);
                found.other_begin = reach ? SEND_REACH_END : begin;
                found.other_end = reach ? ADDRESS_SPACE_END : end;
                found.program = refusals_.size();
                refusals_.push_back(placed());
                found_.push_back(found);
            });
    }

    // The placement's verdict for a direction: the refusal of its smallest program. Decided once
    // for every direction, at the first program that the exchange refuses, so that a layout whose
    // programs all assemble never asks, nor keeps room for the answers.
    const std::optional<Diagnosis>& placement_refusal(std::size_t direction) {
        if (placement_refusals_.empty()) {
            for (const HostTransfer& smallest : SMALLEST_TRANSFERS) {
                placement_refusals_.push_back(
                    diagnose_host_program(smallest, HostProgramRole::Complete, placement_));
            }
        }
        return placement_refusals_[direction];
    }

    // Whether `exchange`, the refusal of `transfer`'s program, is the placement's own for the
    // transfer's direction; if so, the transfer joins that fault of the placement, and the first
    // to join keeps its program's diagnosis, which `placed` makes.
    bool joins_placement_fault(LayoutSide side, const HostTransfer& transfer,
                               const Diagnosis& exchange, const auto& placed) {
        const std::size_t direction = std::to_underlying(transfer.direction);
        if (direction >= SMALLEST_TRANSFERS.size()) {
            return false;
        }
        const std::optional<Diagnosis>& refusal = placement_refusal(direction);
        if (!refusal || !same_reason(*refusal, exchange)) {
            return false;
        }
        // One fault for each rule: the directions' refusals of one rule are one fault of the
        // placement, said at different sends.
        auto fault = std::ranges::find(placement_faults_, exchange.rule,
                                       [](const Fault& known) { return known.refusal.rule; });
        if (fault == placement_faults_.end()) {
            placement_faults_.push_back({.refusal = *refusal,
                                         .direction = direction,
                                         .program = refusals_.size(),
                                         .side = side,
                                         .tile = transfer.physical_tile});
            refusals_.push_back(placed());
        } else if (fault->side != side) {
            fault->side = LayoutSide::Shared;
        }
        return true;
    }

    // One finding for each fault of the placement that refused a program of the layout, on the
    // tile of the first program it refused: the zero-byte read's unit where the refusal names
    // that packet, and the smallest program's packet words otherwise.
    void placement_findings() {
        for (const Fault& fault : placement_faults_) {
            const Diagnosis& refusal = fault.refusal;
            std::uint64_t begin = placement_.packet_address;
            std::uint64_t end =
                begin + host_program_area_bytes(SMALLEST_TRANSFERS[fault.direction]).value_or(0);
            if (refusal.packet) {
                begin = refusal.packet->tile_address;
                end = begin + morv_exchange::HOST_PACKET_ALIGNMENT;
            }
            const bool reach = refusal.rule == morv_exchange::DiagnosisRule::SendReach;
            Found found = make(CheckRule::Placement, fault.side, fault.tile, begin, end, nullptr,
                               reach ? PartyKind::SendReach : PartyKind::ExchangeRule);
            found.other_begin = reach ? SEND_REACH_END : begin;
            found.other_end = reach ? ADDRESS_SPACE_END : end;
            found.program = fault.program;
            found_.push_back(found);
        }
    }

    // Every pair of tiles t and t + 2048 that both receive input slices, once: a host-to-tile
    // header carries the tile in 11 bits.
    void tile_aliases(std::span<const SliceBytes> slices) {
        for (const auto& [low, high] : alias_pairs(slices)) {
            Found found = make(CheckRule::TileAlias, LayoutSide::Input, high->tile, high->begin,
                               high->end(), high, PartyKind::Slice);
            clashes_with(found, *low);
            found_.push_back(found);
        }
    }

    void add_packet_words(Found found, const ProgramArea& area) {
        found.other = area.transfer;
        found.other_begin = placement_.packet_address;
        found.other_end = std::uint64_t{placement_.packet_address} + area.bytes;
        found_.push_back(found);
    }

    void command_word_on_packet_words(LayoutSide side, std::span<const ProgramArea> areas) {
        const ProgramArea* area = program_area_on(areas, ProgramPlacement::command_tile);
        if (area == nullptr) {
            return;
        }
        const std::uint64_t begin =
            std::max<std::uint64_t>(ProgramPlacement::command_address, placement_.packet_address);
        const std::uint64_t end =
            std::min(std::uint64_t{ProgramPlacement::command_address} + COMMAND_WORD_BYTES,
                     std::uint64_t{placement_.packet_address} + area->bytes);
        if (begin < end) {
            add_packet_words(make(CheckRule::PacketWords, side, ProgramPlacement::command_tile,
                                  begin, end, nullptr, PartyKind::PacketWords),
                             *area);
        }
    }

    void over_command_word(LayoutSide side, const SliceBytes& slice) {
        constexpr std::uint64_t word_begin = ProgramPlacement::command_address;
        constexpr std::uint64_t word_end = word_begin + COMMAND_WORD_BYTES;
        if (slice.tile == ProgramPlacement::command_tile && slice.begin < word_end
            && word_begin < slice.end()) {
            Found found = make(CheckRule::CommandWord, side, slice.tile,
                               std::max<std::uint64_t>(slice.begin, word_begin),
                               std::min(slice.end(), word_end), &slice, PartyKind::CommandWord);
            found.other_begin = word_begin;
            found.other_end = word_end;
            found_.push_back(found);
        }
    }

    void over_packet_words(LayoutSide side, const SliceBytes& slice,
                           std::span<const ProgramArea> areas) {
        const ProgramArea* area = program_area_on(areas, slice.tile);
        if (area == nullptr) {
            return;
        }
        const std::uint64_t area_begin = placement_.packet_address;
        const std::uint64_t area_end = area_begin + area->bytes;
        if (slice.begin < area_end && area_begin < slice.end()) {
            add_packet_words(make(CheckRule::PacketWords, side, slice.tile,
                                  std::max<std::uint64_t>(slice.begin, area_begin),
                                  std::min(slice.end(), area_end), &slice, PartyKind::PacketWords),
                             *area);
        }
    }

    void past_window_end(const SliceBytes& slice) {
        // The layout accepted every packet's first address, so a slice that ends past the window
        // has exactly one packet that runs over its end.
        if (slice.end() > HOST_EXCHANGE_WINDOW_END) {
            Found found = make(CheckRule::WindowEnd, LayoutSide::Input, slice.tile,
                               std::max<std::uint64_t>(slice.begin, HOST_EXCHANGE_WINDOW_END),
                               slice.end(), &slice, PartyKind::WindowEnd);
            found.other_begin = HOST_EXCHANGE_WINDOW_END;
            found.other_end = ADDRESS_SPACE_END;
            found_.push_back(found);
        }
    }

    // Every slice that shares tile bytes with an earlier-starting slice on its tile that carries
    // other stream bytes there, against the one of those that reaches furthest. A sweep in address
    // order keeps the slice that reaches furthest (`far`) and the one that reaches furthest among
    // those whose key differs from far's (`other`): of the slices before, the furthest with a key
    // other than the slice's own is far when the keys differ and `other` when they are equal.
    void overlaps(LayoutSide side, std::span<const SliceBytes> slices) {
        const CheckRule rule =
            side == LayoutSide::Input ? CheckRule::InputOverlap : CheckRule::OutputOverlap;
        const SliceBytes* far = nullptr;
        const SliceBytes* other = nullptr;
        for (const SliceBytes& slice : slices) {
            if (far != nullptr && far->tile != slice.tile) {
                far = nullptr;
                other = nullptr;
            }
            const SliceBytes* clash = far != nullptr && far->key == slice.key ? other : far;
            if (clash != nullptr && clash->end() > slice.begin) {
                Found found = make(rule, side, slice.tile, slice.begin,
                                   std::min(slice.end(), clash->end()), &slice, PartyKind::Slice);
                clashes_with(found, *clash);
                found_.push_back(found);
            }
            if (far == nullptr || slice.end() > far->end()) {
                if (far != nullptr && far->key != slice.key) {
                    other = far;
                }
                far = &slice;
            } else if (far->key != slice.key && (other == nullptr || slice.end() > other->end())) {
                other = &slice;
            }
        }
    }

    // The binding and slice of slice `number` of a side. Where findings are many, from a table of
    // every slice of the side, one step each; where they are few, by a search over the bindings'
    // first slices, which costs less than the table.
    BindingSlice origin(LayoutSide side, std::size_t number) {
        const bool input = side == LayoutSide::Input;
        std::vector<BindingSlice>& origins = input ? input_origins_ : output_origins_;
        std::vector<std::size_t>& starts = input ? input_starts_ : output_starts_;
        if (origins.empty() && starts.empty()) {
            const std::span<const Binding> bindings = side_bindings(graph_, side);
            std::size_t slices = 0;
            for (const Binding& binding : bindings) {
                slices += binding.slices.size();
            }
            // A search takes bit_width(bindings) steps of about twelve instructions; an entry of
            // the table about five.
            if (2 * found_.size() * static_cast<std::size_t>(std::bit_width(bindings.size()))
                >= slices) {
                origins.reserve(slices);
                for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
                    for (std::size_t slice = 0; slice < bindings[binding].slices.size(); ++slice) {
                        origins.push_back({.binding = binding, .slice = slice});
                    }
                }
            } else {
                starts.reserve(bindings.size());
                std::size_t start = 0;
                for (const Binding& binding : bindings) {
                    starts.push_back(start);
                    start += binding.slices.size();
                }
            }
        }
        if (!origins.empty()) {
            return origins[number];
        }
        // The last binding that starts at or before `number` and has slices.
        const auto binding =
            static_cast<std::size_t>(std::ranges::upper_bound(starts, number) - starts.begin() - 1);
        return {.binding = binding, .slice = number - starts[binding]};
    }

    [[nodiscard]] std::string name_of(LayoutSide side, std::size_t binding) const {
        return side_bindings(graph_, side)[binding].name;
    }

    LayoutCheck written(std::span<const FoundKey> order) {
        LayoutCheck check;
        check.findings.reserve(found_.size());
        for (const FoundKey& key : order) {
            const Found& found = found_[key.index];
            LayoutFinding finding{.rule = found.rule,
                                  .severity = severity_of(found.rule),
                                  .side = found.side,
                                  .binding = std::nullopt,
                                  .binding_name = {},
                                  .slice = std::nullopt,
                                  .tile = found.tile,
                                  .begin = found.begin,
                                  .end = found.end,
                                  .other = {.kind = found.party,
                                            .side = LayoutSide::Shared,
                                            .binding = std::nullopt,
                                            .binding_name = {},
                                            .slice = std::nullopt,
                                            .transfer = std::nullopt,
                                            .begin = found.other_begin,
                                            .end = found.other_end},
                                  .program_diagnosis = {}};
            if (found.slice != NONE) {
                const BindingSlice at = origin(found.side, found.slice);
                finding.binding = at.binding;
                finding.binding_name = name_of(found.side, at.binding);
                finding.slice = at.slice;
            }
            if (found.party == PartyKind::Slice) {
                const BindingSlice at = origin(found.side, found.other);
                finding.other.side = found.side;
                finding.other.binding = at.binding;
                finding.other.binding_name = name_of(found.side, at.binding);
                finding.other.slice = at.slice;
            } else if (found.party == PartyKind::PacketWords) {
                finding.other.side = found.side;
                finding.other.transfer = found.other;
            }
            if (found.program != NONE) {
                ProgramDiagnosis& program = refusals_[found.program];
                // A placement's fault is no binding's, whichever program it refused first.
                if (found.rule == CheckRule::Program) {
                    finding.binding = program.binding;
                    finding.binding_name = program.binding_name;
                    finding.slice = program.slice;
                }
                finding.program_diagnosis.push_back(std::move(program));
            }
            check.findings.push_back(std::move(finding));
        }
        return check;
    }

    const ExecutableGraph& graph_;
    const HostLayout& layout_;
    const ProgramPlacement& placement_;
    std::vector<Found> found_;
    std::vector<ProgramDiagnosis> refusals_;

    // A fault of the placement: the refusal of the smallest program of `direction` that names
    // it; the first program it refused, in `refusals_`, and that program's tile; and the side of
    // the programs it refused (Shared for both).
    struct Fault {
        Diagnosis refusal;
        std::size_t direction;
        std::size_t program;
        LayoutSide side;
        std::uint16_t tile;
    };

    // By direction, as SMALLEST_TRANSFERS; empty until a program is refused.
    std::vector<std::optional<Diagnosis>> placement_refusals_;
    std::vector<Fault> placement_faults_;
    std::vector<std::size_t> input_starts_;
    std::vector<std::size_t> output_starts_;
    std::vector<BindingSlice> input_origins_;
    std::vector<BindingSlice> output_origins_;
};

} // namespace

bool LayoutCheck::has_errors() const noexcept {
    return std::ranges::any_of(
        findings, [](const LayoutFinding& finding) { return finding.severity == Severity::Error; });
}

std::expected<LayoutCheck, Error> check_host_layout(const ExecutableGraph& graph,
                                                    const HostLayout& layout,
                                                    const ProgramPlacement& placement) {
    return Checker(graph, layout, placement).run();
}

} // namespace morv_runtime
