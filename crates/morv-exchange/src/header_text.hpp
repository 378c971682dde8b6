// SPDX-License-Identifier: Apache-2.0
#pragma once

// The text of a decoded header, split by the word that carries each field, for the printers that
// show one header word per line.

#include <morv/exchange/header_decoding.hpp>

#include <iosfwd>

namespace morv_exchange {

// What word0 carries: kind, size class, tile and, where the kind has one, the tile address.
void write_word0_fields(std::ostream& out, const DecodedHostPacketHeader& header);

// What word1 carries besides the tile's low bit: host offset and byte count.
void write_word1_fields(std::ostream& out, const DecodedHostPacketHeader& header);

} // namespace morv_exchange
