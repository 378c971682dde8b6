// SPDX-License-Identifier: Apache-2.0
#include "paged_run.hpp"

#include <morv/exchange/disassembly.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/instruction_decoding.hpp>
#include <morv/exchange/instruction_words.hpp>
#include <morv/exchange/program_items.hpp>
#include <morv/model/run.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

namespace morv_model {
namespace {

using morv_exchange::HostPacketKind;
using morv_exchange::ProgramItem;

// Every send of the host exchange programs goes out in this direction; what the others do is not
// the exchange's business, so the model runs none.
constexpr std::uint32_t EXCHANGE_SEND_DIRECTION = morv_exchange::HOST_SEND_DIRECTION;
constexpr std::size_t WORD_BYTES = 4;
// The most a send moves, as wide as its count field lets it be.
constexpr std::size_t MAX_SEND_BYTES = std::size_t{morv_exchange::MAX_SEND_WORDS} * WORD_BYTES;

// Words lie in memory least significant byte first, as the host writes its command word.
std::uint32_t word_at(std::span<const std::byte> bytes) noexcept {
    std::uint32_t word = 0;
    for (std::size_t byte = WORD_BYTES; byte > 0; --byte) {
        word = (word << 8) | std::to_integer<std::uint32_t>(bytes[byte - 1]);
    }
    return word;
}

// Used only where the machine stores words most significant byte first.
[[maybe_unused]] void put_word(std::span<std::byte> bytes, std::uint32_t word) noexcept {
    for (std::size_t byte = 0; byte < WORD_BYTES; ++byte) {
        bytes[byte] = static_cast<std::byte>((word >> (8 * byte)) & 0xFF);
    }
}

// Host memory as a stream sees it: its size, the write of a packet's data words, and the read
// that copies a packet's bytes into a tile's memory. Every range lies within host memory.
class DenseHost {
public:
    explicit DenseHost(HostMemory& memory) noexcept : memory_(memory) {}

    [[nodiscard]] std::uint64_t size() const noexcept { return memory_.bytes().size(); }

    void write(std::uint64_t offset, std::span<const std::byte> bytes) noexcept {
        std::memcpy(memory_.bytes().data() + offset, bytes.data(), bytes.size());
    }

    void read(std::uint64_t offset, std::uint64_t bytes, TileMemory& tile,
              std::uint64_t tile_address) const {
        tile.write(tile_address, memory_.bytes().subspan(offset, bytes));
    }

private:
    HostMemory& memory_;
};

class PagedHost {
public:
    PagedHost(PagedBytes& memory, std::uint64_t size) noexcept : memory_(memory), size_(size) {}

    [[nodiscard]] std::uint64_t size() const noexcept { return size_; }

    void write(std::uint64_t offset, std::span<const std::byte> bytes) {
        memory_.write(offset, bytes);
    }

    void read(std::uint64_t offset, std::uint64_t bytes, PagedBytes& tile,
              std::uint64_t destination) const {
        PagedBytes::copy(memory_, offset, tile, destination, bytes);
    }

private:
    PagedBytes& memory_;
    std::uint64_t size_;
};

// Whether [offset, offset + bytes) lies within host memory of `size` bytes.
bool within(std::uint64_t size, std::uint64_t offset, std::uint64_t bytes) noexcept {
    return offset <= size && bytes <= size - offset;
}

// The outgoing stream of one program, carried out packet by packet as its words arrive.
template <typename Tile, typename Host>
class Stream {
public:
    // Room for `items` items, so that the usual stream never grows its list.
    Stream(std::uint16_t tile, Tile& memory, Host host, std::size_t items)
        : tile_(tile), memory_(memory), host_(host) {
        items_.reserve(items);
    }

    // Words that are no packet, carried through whole between packets.
    std::expected<void, RunError> carry_through(ProgramItem item,
                                                std::span<const std::byte> bytes) {
        const std::size_t words = bytes.size() / WORD_BYTES;
        if (closed_) {
            return fault(RunFault::DataAfterClose, position_, word_at(bytes));
        }
        if (first_word_ || data_words_left_ > 0) {
            return fault(RunFault::DataMissing, position_, word_at(bytes));
        }
        items_.push_back(
            {.position = position_, .item = item, .words = words, .header = std::nullopt});
        position_ += words;
        return {};
    }

    // Words that the stream reads as headers and data.
    std::expected<void, RunError> carry_out(std::span<const std::byte> bytes) {
        while (!bytes.empty()) {
            if (closed_) {
                return fault(RunFault::DataAfterClose, position_, word_at(bytes));
            }
            if (data_words_left_ > 0) {
                const std::size_t words = std::min(data_words_left_, bytes.size() / WORD_BYTES);
                const std::size_t count = words * WORD_BYTES;
                // Within host memory: the whole packet was checked against it.
                host_.write(data_offset_, bytes.first(count));
                data_offset_ += count;
                data_words_left_ -= words;
                items_.back().words += words;
                position_ += words;
                bytes = bytes.subspan(count);
                continue;
            }
            const std::uint32_t word = word_at(bytes);
            bytes = bytes.subspan(WORD_BYTES);
            if (!first_word_) {
                first_word_ = word;
                ++position_;
                continue;
            }
            const std::uint32_t word0 = *first_word_;
            first_word_ = std::nullopt;
            ++position_;
            if (auto carried = packet(position_ - 2, word0, word); !carried) {
                return carried;
            }
        }
        return {};
    }

    // Whether carrying out the next `words` words reads each of them before anything lands in the
    // running tile's memory: a read lands there once its header's last word is carried out, so
    // the words may be read where they lie when they are data words of the write under way or end
    // with the next header. After the closing packet the first word stops the stream.
    [[nodiscard]] bool reads_before_landing(std::size_t words) const noexcept {
        if (closed_ || data_words_left_ >= words) {
            return true;
        }
        return data_words_left_ == 0 && words <= (first_word_ ? 1U : 2U);
    }

    // `header` is what the header `words` decode to: a header sent as it lies in the packet area,
    // which the disassembler has decoded already, need not be decoded again.
    void know(const morv_exchange::HostPacketHeader& words,
              const morv_exchange::DecodedHostPacketHeader& header) noexcept {
        known_ = Known{.words = words, .header = header};
    }

    // The stream after the program's last instruction.
    std::expected<std::vector<StreamItem>, RunError> finish() {
        if (first_word_ || data_words_left_ > 0) {
            return std::unexpected(RunError{
                .fault = RunFault::DataMissing, .position = position_, .word = 0, .tile = tile_});
        }
        return std::move(items_);
    }

private:
    [[nodiscard]] std::unexpected<RunError> fault(RunFault kind, std::size_t position,
                                                  std::uint32_t word) const noexcept {
        return std::unexpected(
            RunError{.fault = kind, .position = position, .word = word, .tile = tile_});
    }

    // Carries out the packet whose header is (word0, word1), at stream word `position`.
    std::expected<void, RunError> packet(std::size_t position, std::uint32_t word0,
                                         std::uint32_t word1) {
        const morv_exchange::HostPacketHeader words{.word0 = word0, .word1 = word1};
        const auto header = known_ && known_->words == words
                                ? std::expected<morv_exchange::DecodedHostPacketHeader,
                                                morv_exchange::ExchangeError>(known_->header)
                                : morv_exchange::decode_host_packet_header(words);
        if (!header) {
            return fault(RunFault::NoHeader, position, word0);
        }
        if (!header->tile.names(tile_)) {
            return fault(RunFault::WrongTile, position, word0);
        }
        if (!within(host_.size(), header->host_offset, header->bytes)) {
            return fault(RunFault::OutsideHostMemory, position, word0);
        }
        StreamItem item{
            .position = position, .item = ProgramItem::Unknown, .words = 2, .header = *header};
        switch (header->kind) {
        case HostPacketKind::HostToTile:
            item.item = ProgramItem::ReadHeader;
            // A host-to-tile header always carries its tile address.
            host_.read(header->host_offset, header->bytes, memory_,
                       header->tile_address.value_or(0));
            break;
        case HostPacketKind::TileToHost:
            item.item = ProgramItem::ChunkHeader;
            items_.push_back(item);
            item = {.position = position + 2,
                    .item = ProgramItem::ChunkData,
                    .words = 0,
                    .header = std::nullopt};
            data_offset_ = header->host_offset;
            data_words_left_ = header->bytes / WORD_BYTES;
            break;
        case HostPacketKind::ZeroByteRead:
            item.item = ProgramItem::ClosingPacket;
            closed_ = true;
            break;
        }
        items_.push_back(item);
        return {};
    }

    std::uint16_t tile_;
    Tile& memory_;
    Host host_;
    std::vector<StreamItem> items_;
    std::size_t position_ = 0;
    std::optional<std::uint32_t> first_word_;
    std::size_t data_words_left_ = 0;
    std::uint64_t data_offset_ = 0;
    bool closed_ = false;

    // Header words and what they decode to, as know() was told.
    struct Known {
        morv_exchange::HostPacketHeader words;
        morv_exchange::DecodedHostPacketHeader header;
    };

    std::optional<Known> known_;
};

// Sends that carry neither a header nor a header's data, as the disassembler knows them.
bool carried_through(ProgramItem item) noexcept {
    return item == ProgramItem::RequestPair || item == ProgramItem::XreqPair
           || item == ProgramItem::ReadData;
}

// Lays the packet words as lay_packet_words says, in one write.
template <typename Tile>
std::uint64_t lay_words(const morv_exchange::TileToHostProgram& program,
                        std::uint32_t packet_address, Tile& memory) {
    const std::span<const std::uint32_t> words = program.packet_words;
    if constexpr (std::endian::native == std::endian::little) {
        // The words' own bytes are already least significant first.
        memory.write(packet_address, std::as_bytes(words));
    } else {
        std::vector<std::byte> bytes(words.size() * WORD_BYTES);
        for (std::size_t index = 0; index < words.size(); ++index) {
            put_word(std::span<std::byte>(bytes).subspan(index * WORD_BYTES, WORD_BYTES),
                     words[index]);
        }
        memory.write(packet_address, bytes);
    }
    return std::uint64_t{packet_address} + (std::uint64_t{words.size()} * WORD_BYTES);
}

// Runs the program as run_program says, on a tile memory and host memory of either kind.
template <typename Tile, typename Host>
std::expected<std::vector<StreamItem>, RunError>
run_on(const morv_exchange::TileToHostProgram& program, std::uint32_t packet_address,
       std::uint16_t physical_tile, Tile& memory, Host host) {
    lay_words(program, packet_address, memory);
    // Each send's target as the disassembler finds it, one send at a time.
    morv_exchange::SendTargets targets(program.packet_words, packet_address);
    // A pair of packet words sent makes an item, a chunk header two (itself and its data): room
    // for one a packet word, and one more, keeps the usual stream from growing its list.
    Stream<Tile, Host> stream(physical_tile, memory, host, program.packet_words.size() + 1);
    std::array<std::byte, MAX_SEND_BYTES> sent{};
    for (std::size_t index = 0; index < program.instructions.size(); ++index) {
        const std::uint32_t word = program.instructions[index];
        const morv_exchange::DecodedInstruction decoded = morv_exchange::decode_instruction(word);
        if (std::holds_alternative<morv_exchange::UnknownInstruction>(decoded)) {
            return std::unexpected(RunError{.fault = RunFault::UnknownInstruction,
                                            .position = index,
                                            .word = word,
                                            .tile = physical_tile});
        }
        const auto* send = std::get_if<morv_exchange::SendInstruction>(&decoded);
        if (send == nullptr) {
            continue;
        }
        if (send->direction != EXCHANGE_SEND_DIRECTION) {
            return std::unexpected(RunError{.fault = RunFault::SendDirection,
                                            .position = index,
                                            .word = word,
                                            .tile = physical_tile});
        }
        // At most 64 words from a word address below 0x40000.
        const std::span<std::byte> bytes(sent.data(), (send->count_minus_one + 1) * WORD_BYTES);
        const std::uint64_t address = std::uint64_t{send->base_word} * WORD_BYTES;
        const morv_exchange::SendTarget target = targets.next(*send);
        const ProgramItem item = target.item;
        if (target.entry && item != ProgramItem::ChunkData && item != ProgramItem::ReadData) {
            // A pair of the packet area, sent whole.
            const morv_exchange::PacketAreaEntry& pair = targets.packet_area()[*target.entry];
            if (pair.header) {
                stream.know({.word0 = program.packet_words[pair.first_word],
                             .word1 = program.packet_words[pair.first_word + 1]},
                            *pair.header);
            }
        }
        if constexpr (std::is_same_v<Tile, PagedBytes>) {
            // Words that are all read before anything lands on the tile go straight from the
            // tile's page, not through a copy; carried-through words land nowhere.
            if (carried_through(item) || stream.reads_before_landing(bytes.size() / WORD_BYTES)) {
                if (const auto view = memory.view(address, bytes.size())) {
                    auto carried = carried_through(item) ? stream.carry_through(item, *view)
                                                         : stream.carry_out(*view);
                    if (!carried) {
                        return std::unexpected(carried.error());
                    }
                    continue;
                }
            }
        }
        memory.read(address, bytes);
        auto carried =
            carried_through(item) ? stream.carry_through(item, bytes) : stream.carry_out(bytes);
        if (!carried) {
            return std::unexpected(carried.error());
        }
    }
    return stream.finish();
}

} // namespace

std::uint64_t lay_packet_words(const morv_exchange::TileToHostProgram& program,
                               std::uint32_t packet_address, TileMemory& memory) {
    return lay_words(program, packet_address, memory);
}

std::expected<std::vector<StreamItem>, RunError>
run_program(const morv_exchange::TileToHostProgram& program, std::uint32_t packet_address,
            std::uint16_t physical_tile, TileMemory& memory, HostMemory& host) {
    return run_on(program, packet_address, physical_tile, memory, DenseHost(host));
}

std::uint64_t lay_packet_words(const morv_exchange::TileToHostProgram& program,
                               std::uint32_t packet_address, PagedBytes& memory) {
    return lay_words(program, packet_address, memory);
}

std::expected<std::vector<StreamItem>, RunError>
run_program(const morv_exchange::TileToHostProgram& program, std::uint32_t packet_address,
            std::uint16_t physical_tile, PagedBytes& memory, PagedBytes& host,
            std::uint64_t host_size) {
    return run_on(program, packet_address, physical_tile, memory, PagedHost(host, host_size));
}

} // namespace morv_model
