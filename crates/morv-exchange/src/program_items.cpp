// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/exchange/program_items.hpp>

#include <ostream>
#include <utility>

namespace morv_exchange {

// Gives each program item a fixed lower-case name that fits into a sentence, with no chunk number,
// since the item alone does not carry one. write_item builds on this operator for the items it
// does not word itself.
std::ostream& operator<<(std::ostream& out, ProgramItem item) {
    switch (item) {
    case ProgramItem::RequestPair:
        return out << "request pair";
    case ProgramItem::ReadHeader:
        return out << "read header";
    case ProgramItem::XreqPair:
        return out << "xreq pair";
    case ProgramItem::ChunkHeader:
        return out << "chunk header";
    case ProgramItem::ClosingPacket:
        return out << "closing packet";
    case ProgramItem::ChunkData:
        return out << "chunk data";
    case ProgramItem::ReadData:
        return out << "read data";
    case ProgramItem::ZeroWords:
        return out << "zero words";
    case ProgramItem::PacketWords:
        return out << "packet words";
    case ProgramItem::Unknown:
        return out << "unknown words";
    }
    // A byte that names no enumerator: show the byte.
    out << "ProgramItem(";
    // The underlying value goes through write_decimal because a one-byte integer streamed directly
    // would come out as a character, not as digits.
    morv_printing::write_decimal(out, std::to_underlying(item));
    return out << ')';
}

} // namespace morv_exchange
