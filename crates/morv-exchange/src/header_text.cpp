// SPDX-License-Identifier: Apache-2.0
#include "header_text.hpp"

#include "printing.hpp"

#include <morv/exchange/header_decoding.hpp>

#include <ostream>

namespace morv_exchange {
namespace {

// Every value other than Short prints as "long", so a further size class would need a case of its
// own here.
void write_size(std::ostream& out, HostPacketSize size) {
    out << (size == HostPacketSize::Short ? "short" : "long");
}

} // namespace

void write_word0_fields(std::ostream& out, const DecodedHostPacketHeader& header) {
    out << header.kind << ", ";
    write_size(out, header.size);
    out << ", tile " << header.tile;
    // The address is optional. It is tested before it is dereferenced, and a header without one
    // ends its text at the tile number, with no trailing comma.
    if (header.tile_address) {
        out << ", tile address ";
        morv_printing::write_hex(out, *header.tile_address);
    }
}

void write_word1_fields(std::ostream& out, const DecodedHostPacketHeader& header) {
    out << "host offset ";
    morv_printing::write_hex(out, header.host_offset);
    out << ", ";
    morv_printing::write_decimal(out, header.bytes);
    out << " bytes";
}

} // namespace morv_exchange
