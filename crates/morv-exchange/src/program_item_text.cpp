// SPDX-License-Identifier: Apache-2.0
#include "program_item_text.hpp"

#include "printing.hpp"

#include <morv/exchange/program_items.hpp>

#include <cstddef>
#include <ostream>

namespace morv_exchange {

// Names a program item in running text, adding the chunk number where the item belongs to a chunk.
// For the other items `chunk` is ignored, so callers may pass 0.
void write_item(std::ostream& out, ProgramItem item, std::size_t chunk) {
    switch (item) {
    case ProgramItem::ChunkHeader:
        out << "header of chunk ";
        morv_printing::write_decimal(out, chunk);
        return;
    case ProgramItem::ChunkData:
        out << "data of chunk ";
        morv_printing::write_decimal(out, chunk);
        return;
    case ProgramItem::ReadData:
        out << "data of the read header";
        return;
    // These are listed by name, with no default, so a compiler's switch warning can point out a
    // new enumerator.
    case ProgramItem::RequestPair:
    case ProgramItem::ReadHeader:
    case ProgramItem::XreqPair:
    case ProgramItem::ClosingPacket:
    case ProgramItem::ZeroWords:
    case ProgramItem::PacketWords:
    case ProgramItem::Unknown:
        out << item;
        return;
    }
    // Reached only by a value that names no enumerator, which operator<< writes as
    // "ProgramItem(n)".
    out << item;
}

} // namespace morv_exchange
