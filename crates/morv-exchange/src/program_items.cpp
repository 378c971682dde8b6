#include "printing.hpp"
#include "program_item_text.hpp"

#include <morv/exchange/program_items.hpp>

#include <ostream>
#include <utility>

namespace morv_exchange {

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
    morv_printing::write_decimal(out, std::to_underlying(item));
    return out << ')';
}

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
    out << item;
}

} // namespace morv_exchange
