// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <morv/exchange/program_items.hpp>

#include <cstddef>
#include <iosfwd>

namespace morv_exchange {

// The item as a send's target or a diagnosis names it: "header of chunk 3", "data of chunk 3",
// "data of the read header", otherwise as operator<< writes it.
void write_item(std::ostream& out, ProgramItem item, std::size_t chunk);

} // namespace morv_exchange
