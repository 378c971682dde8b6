// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/layout_check.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_exchange::HOST_EXCHANGE_WINDOW_END;
using morv_package::Binding;

constexpr morv_exchange::StaticText LAYOUT_MISMATCH = "the layout does not match the graph";
// The first tile address that no send can name: a send names a word address of 18 bits.
constexpr std::uint64_t SEND_REACH_END = 0x10'0000;
constexpr std::uint64_t ADDRESS_SPACE_END = std::uint64_t{1} << 32;

Error mismatch() {
    return Error::fixed(LAYOUT_MISMATCH);
}

std::span<const Binding> side_bindings(const ExecutableGraph& graph, LayoutSide side) {
    return side == LayoutSide::Input ? std::span<const Binding>(graph.host_inputs)
                                     : std::span<const Binding>(graph.host_outputs);
}

std::span<const HostTransfer> side_transfers(const HostLayout& layout, LayoutSide side) {
    return side == LayoutSide::Input ? std::span<const HostTransfer>(layout.inputs)
                                     : std::span<const HostTransfer>(layout.outputs);
}

// The binding and slice that each transfer of a side carries; none for a command read. The
// builder cuts every input slice into consecutive ToTile transfers whose bytes add up to the
// slice's size, and gives every output slice one ToHost transfer, in binding and slice order.
struct Origin {
    std::size_t binding;
    std::size_t slice;
};

std::expected<std::vector<std::optional<Origin>>, Error>
transfer_origins(const ExecutableGraph& graph, const HostLayout& layout, LayoutSide side) {
    const std::span<const Binding> bindings = side_bindings(graph, side);
    const std::span<const HostTransfer> transfers = side_transfers(layout, side);
    const HostDirection data =
        side == LayoutSide::Input ? HostDirection::ToTile : HostDirection::ToHost;
    std::vector<std::optional<Origin>> origins;
    origins.reserve(transfers.size());
    std::size_t binding = 0;
    std::size_t slice = 0;
    bool started = false;   // whether (binding, slice) names a slice that transfers began to carry
    std::uint64_t left = 0; // bytes of that slice that no transfer carried yet
    std::uint64_t next_address = 0;
    // Moves on to the next slice, past bindings without slices; false when there is none.
    const auto next_slice = [&] {
        if (started) {
            ++slice;
        }
        started = true;
        while (binding < bindings.size() && slice >= bindings[binding].slices.size()) {
            ++binding;
            slice = 0;
        }
        return binding < bindings.size();
    };
    for (const HostTransfer& transfer : transfers) {
        if (transfer.direction == HostDirection::CommandRead) {
            origins.emplace_back();
            continue;
        }
        if (transfer.direction != data) {
            return std::unexpected(mismatch());
        }
        if (left == 0) {
            if (!next_slice()) {
                return std::unexpected(mismatch());
            }
            left = bindings[binding].slices[slice].size;
            next_address = bindings[binding].slices[slice].tile_address;
        }
        const morv_package::RegionSlice& region = bindings[binding].slices[slice];
        if (transfer.physical_tile != region.tile || transfer.tile_address != next_address
            || transfer.bytes > left || (data == HostDirection::ToHost && transfer.bytes != left)) {
            return std::unexpected(mismatch());
        }
        left -= transfer.bytes;
        next_address += transfer.bytes;
        origins.emplace_back(Origin{.binding = binding, .slice = slice});
    }
    if (left != 0 || next_slice()) {
        return std::unexpected(mismatch());
    }
    return origins;
}

ProgramDiagnosis placed(const ExecutableGraph& graph, LayoutSide side, std::size_t index,
                        const HostTransfer& transfer, std::optional<Origin> origin) {
    ProgramDiagnosis diagnosis{.side = side,
                               .transfer = index,
                               .host_transfer = transfer,
                               .role = HostProgramRole::Complete,
                               .binding = std::nullopt,
                               .binding_name = {},
                               .slice = std::nullopt,
                               .error = std::nullopt,
                               .exchange = std::nullopt};
    if (origin) {
        diagnosis.binding = origin->binding;
        diagnosis.binding_name = side_bindings(graph, side)[origin->binding].name;
        diagnosis.slice = origin->slice;
    }
    return diagnosis;
}

// One slice's bytes in its tile's memory. Two slices whose `key` (stream position minus tile
// address, taken modulo 2^64) is equal carry the same stream byte at every tile byte they share.
// Streams end far below 2^64 - 2^32, so equal keys modulo 2^64 are equal keys.
struct SliceBytes {
    std::uint16_t tile;
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t key;
    std::size_t binding;
    std::size_t slice;
};

std::expected<std::vector<SliceBytes>, Error> slice_bytes(const ExecutableGraph& graph,
                                                          LayoutSide side) {
    const auto ranges =
        side == LayoutSide::Input ? input_stream_ranges(graph) : output_stream_ranges(graph);
    if (!ranges) {
        return std::unexpected(ranges.error());
    }
    const std::span<const Binding> bindings = side_bindings(graph, side);
    std::size_t count = 0;
    for (const Binding& binding : bindings) {
        count += binding.slices.size();
    }
    std::vector<SliceBytes> slices;
    slices.reserve(count);
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        for (std::size_t index = 0; index < bindings[binding].slices.size(); ++index) {
            const morv_package::RegionSlice& slice = bindings[binding].slices[index];
            const auto tile = morv_exchange::checked_narrow<std::uint16_t>(slice.tile);
            if (!tile) {
                return std::unexpected(mismatch());
            }
            // Wraps on purpose: only equality of keys matters (see SliceBytes).
            const std::uint64_t key =
                (*ranges)[binding].offset + slice.file_offset - slice.tile_address;
            slices.push_back({.tile = *tile,
                              .begin = slice.tile_address,
                              .end = std::uint64_t{slice.tile_address} + slice.size,
                              .key = key,
                              .binding = binding,
                              .slice = index});
        }
    }
    return slices;
}

// The packet words of a side's programs on one tile: every program lays its words at the
// placement's packet address, so the largest covers all the others.
struct ProgramArea {
    std::uint16_t tile;
    std::uint64_t bytes;
    std::size_t transfer;
};

std::vector<ProgramArea> program_areas(std::span<const HostTransfer> transfers) {
    std::vector<ProgramArea> areas;
    areas.reserve(transfers.size());
    for (std::size_t index = 0; index < transfers.size(); ++index) {
        // A transfer that cannot be planned has no program, and a program finding of its own.
        if (const auto bytes = host_program_area_bytes(transfers[index])) {
            areas.push_back(
                {.tile = transfers[index].physical_tile, .bytes = *bytes, .transfer = index});
        }
    }
    // Per tile, the largest area first, and of equal ones the earliest transfer.
    std::ranges::sort(areas, [](const ProgramArea& a, const ProgramArea& b) {
        return std::tuple(a.tile, b.bytes, a.transfer) < std::tuple(b.tile, a.bytes, b.transfer);
    });
    const auto [first, last] = std::ranges::unique(areas, {}, &ProgramArea::tile);
    areas.erase(first, last);
    return areas;
}

const ProgramArea* area_on(std::span<const ProgramArea> areas, std::uint16_t tile) {
    const auto found = std::ranges::lower_bound(areas, tile, {}, &ProgramArea::tile);
    return found != areas.end() && found->tile == tile ? &*found : nullptr;
}

class Checker {
public:
    Checker(const ExecutableGraph& graph, const HostLayout& layout,
            const ProgramPlacement& placement)
        : graph_(graph), layout_(layout), placement_(placement) {}

    std::expected<LayoutCheck, Error> run() {
        for (const LayoutSide side : {LayoutSide::Input, LayoutSide::Output}) {
            auto origins = transfer_origins(graph_, layout_, side);
            if (!origins) {
                return std::unexpected(origins.error());
            }
            auto slices = slice_bytes(graph_, side);
            if (!slices) {
                return std::unexpected(slices.error());
            }
            const std::span<const HostTransfer> transfers = side_transfers(layout_, side);
            const std::vector<ProgramArea> areas = program_areas(transfers);
            programs(side, transfers, *origins);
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
        }
        std::ranges::sort(check_.findings, [](const LayoutFinding& a, const LayoutFinding& b) {
            return std::tuple(a.tile, a.begin, a.end, a.rule, a.side, a.binding, a.slice)
                   < std::tuple(b.tile, b.begin, b.end, b.rule, b.side, b.binding, b.slice);
        });
        return std::move(check_);
    }

private:
    static FindingParty party(PartyKind kind, std::uint64_t begin, std::uint64_t end) {
        return {.kind = kind,
                .side = LayoutSide::Shared,
                .binding = std::nullopt,
                .binding_name = {},
                .slice = std::nullopt,
                .transfer = std::nullopt,
                .begin = begin,
                .end = end};
    }

    FindingParty slice_party(LayoutSide side, const SliceBytes& slice) const {
        FindingParty other = party(PartyKind::Slice, slice.begin, slice.end);
        other.side = side;
        other.binding = slice.binding;
        other.binding_name = side_bindings(graph_, side)[slice.binding].name;
        other.slice = slice.slice;
        return other;
    }

    FindingParty packet_words(LayoutSide side, const ProgramArea& area) const {
        const std::uint64_t begin = placement_.packet_address;
        FindingParty other = party(PartyKind::PacketWords, begin, begin + area.bytes);
        other.side = side;
        other.transfer = area.transfer;
        return other;
    }

    void add(CheckRule rule, LayoutSide side, const SliceBytes* slice, std::uint16_t tile,
             std::uint64_t begin, std::uint64_t end, FindingParty other,
             std::optional<ProgramDiagnosis> program = std::nullopt) {
        LayoutFinding finding{.rule = rule,
                              .severity =
                                  rule == CheckRule::WindowEnd || rule == CheckRule::OutputOverlap
                                      ? Severity::Warning
                                      : Severity::Error,
                              .side = side,
                              .binding = std::nullopt,
                              .binding_name = {},
                              .slice = std::nullopt,
                              .tile = tile,
                              .begin = begin,
                              .end = end,
                              .other = std::move(other),
                              .program = std::move(program)};
        if (slice != nullptr) {
            finding.binding = slice->binding;
            finding.binding_name = side_bindings(graph_, side)[slice->binding].name;
            finding.slice = slice->slice;
        }
        check_.findings.push_back(std::move(finding));
    }

    // Every program the model assembles for a transfer: the complete one, and for a ToHost
    // transfer its coordinator and its source; the first that the exchange layer refuses.
    void programs(LayoutSide side, std::span<const HostTransfer> transfers,
                  std::span<const std::optional<Origin>> origins) {
        for (std::size_t index = 0; index < transfers.size(); ++index) {
            const HostTransfer& transfer = transfers[index];
            for (const HostProgramRole role :
                 {HostProgramRole::Complete, HostProgramRole::Coordinator,
                  HostProgramRole::Source}) {
                if (role != HostProgramRole::Complete
                    && transfer.direction != HostDirection::ToHost) {
                    break;
                }
                auto exchange = diagnose_host_program(transfer, role, placement_);
                if (!exchange) {
                    continue;
                }
                ProgramDiagnosis program = placed(graph_, side, index, transfer, origins[index]);
                program.role = role;
                program.error = Error::exchange(exchange->error);
                program.exchange = exchange;
                const bool reach = exchange->rule == morv_exchange::DiagnosisRule::SendReach;
                const std::uint64_t begin = transfer.direction == HostDirection::CommandRead
                                                ? ProgramPlacement::command_address
                                                : transfer.tile_address;
                const std::uint64_t end = begin + transfer.bytes;
                LayoutFinding finding{
                    .rule = CheckRule::Program,
                    .severity = Severity::Error,
                    .side = side,
                    .binding = program.binding,
                    .binding_name = program.binding_name,
                    .slice = program.slice,
                    .tile = transfer.physical_tile,
                    .begin = begin,
                    .end = end,
                    .other = reach ? party(PartyKind::SendReach, SEND_REACH_END, ADDRESS_SPACE_END)
                                   : party(PartyKind::ExchangeRule, begin, end),
                    .program = std::move(program)};
                check_.findings.push_back(std::move(finding));
                break;
            }
        }
    }

    void command_word_on_packet_words(LayoutSide side, std::span<const ProgramArea> areas) {
        const ProgramArea* area = area_on(areas, ProgramPlacement::command_tile);
        if (area == nullptr) {
            return;
        }
        const std::uint64_t begin =
            std::max<std::uint64_t>(ProgramPlacement::command_address, placement_.packet_address);
        const std::uint64_t end =
            std::min(std::uint64_t{ProgramPlacement::command_address} + COMMAND_WORD_BYTES,
                     std::uint64_t{placement_.packet_address} + area->bytes);
        if (begin < end) {
            add(CheckRule::PacketWords, side, nullptr, ProgramPlacement::command_tile, begin, end,
                packet_words(side, *area));
        }
    }

    void over_command_word(LayoutSide side, const SliceBytes& slice) {
        constexpr std::uint64_t word_begin = ProgramPlacement::command_address;
        constexpr std::uint64_t word_end = word_begin + COMMAND_WORD_BYTES;
        if (slice.tile == ProgramPlacement::command_tile && slice.begin < word_end
            && word_begin < slice.end) {
            add(CheckRule::CommandWord, side, &slice, slice.tile, std::max(slice.begin, word_begin),
                std::min(slice.end, word_end), party(PartyKind::CommandWord, word_begin, word_end));
        }
    }

    void over_packet_words(LayoutSide side, const SliceBytes& slice,
                           std::span<const ProgramArea> areas) {
        const ProgramArea* area = area_on(areas, slice.tile);
        if (area == nullptr) {
            return;
        }
        const std::uint64_t area_begin = placement_.packet_address;
        const std::uint64_t area_end = area_begin + area->bytes;
        if (slice.begin < area_end && area_begin < slice.end) {
            add(CheckRule::PacketWords, side, &slice, slice.tile, std::max(slice.begin, area_begin),
                std::min(slice.end, area_end), packet_words(side, *area));
        }
    }

    void past_window_end(const SliceBytes& slice) {
        // The layout accepted every packet's first address, so a slice that ends past the window
        // has exactly one packet that runs over its end.
        if (slice.end > HOST_EXCHANGE_WINDOW_END) {
            add(CheckRule::WindowEnd, LayoutSide::Input, &slice, slice.tile,
                std::max<std::uint64_t>(slice.begin, HOST_EXCHANGE_WINDOW_END), slice.end,
                party(PartyKind::WindowEnd, HOST_EXCHANGE_WINDOW_END, ADDRESS_SPACE_END));
        }
    }

    // Every slice that shares tile bytes with an earlier-starting slice on its tile that carries
    // other stream bytes there, against the one of those that reaches furthest. A sweep in address
    // order keeps the slice that reaches furthest (`far`) and the one that reaches furthest among
    // those whose key differs from far's (`other`): of the slices before, the furthest with a key
    // other than the slice's own is far when the keys differ and `other` when they are equal.
    void overlaps(LayoutSide side, std::vector<SliceBytes>& slices) {
        std::ranges::sort(slices, [](const SliceBytes& a, const SliceBytes& b) {
            return std::tuple(a.tile, a.begin, a.end, a.binding, a.slice)
                   < std::tuple(b.tile, b.begin, b.end, b.binding, b.slice);
        });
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
            if (clash != nullptr && clash->end > slice.begin) {
                add(rule, side, &slice, slice.tile, slice.begin, std::min(slice.end, clash->end),
                    slice_party(side, *clash));
            }
            if (far == nullptr || slice.end > far->end) {
                if (far != nullptr && far->key != slice.key) {
                    other = far;
                }
                far = &slice;
            } else if (far->key != slice.key && (other == nullptr || slice.end > other->end)) {
                other = &slice;
            }
        }
    }

    const ExecutableGraph& graph_;
    const HostLayout& layout_;
    const ProgramPlacement& placement_;
    LayoutCheck check_;
};

} // namespace

bool LayoutCheck::has_errors() const noexcept {
    return std::ranges::any_of(
        findings, [](const LayoutFinding& finding) { return finding.severity == Severity::Error; });
}

std::expected<ProgramDiagnosis, Error> locate_transfer(const ExecutableGraph& graph,
                                                       const HostLayout& layout, LayoutSide side,
                                                       std::size_t transfer) {
    if (side == LayoutSide::Shared) {
        return std::unexpected(mismatch());
    }
    const auto origins = transfer_origins(graph, layout, side);
    if (!origins) {
        return std::unexpected(origins.error());
    }
    if (transfer >= origins->size()) {
        return std::unexpected(mismatch());
    }
    return placed(graph, side, transfer, side_transfers(layout, side)[transfer],
                  (*origins)[transfer]);
}

std::expected<LayoutCheck, Error> check_host_layout(const ExecutableGraph& graph,
                                                    const HostLayout& layout,
                                                    const ProgramPlacement& placement) {
    return Checker(graph, layout, placement).run();
}

} // namespace morv_runtime
