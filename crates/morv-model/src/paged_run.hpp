// SPDX-License-Identifier: Apache-2.0
#pragma once

// Running a program as run_program does, on the paged memories that verify drives.

#include "paged_bytes.hpp"

#include <morv/exchange/tile_programs.hpp>
#include <morv/model/run.hpp>

#include <cstdint>
#include <expected>
#include <vector>

namespace morv_model {

// As lay_packet_words, into a paged tile memory.
std::uint64_t lay_packet_words(const morv_exchange::TileToHostProgram& program,
                               std::uint32_t packet_address, PagedBytes& memory);

// As run_program, with host memory of `host_size` bytes held in `host`.
[[nodiscard]] std::expected<std::vector<StreamItem>, RunError>
run_program(const morv_exchange::TileToHostProgram& program, std::uint32_t packet_address,
            std::uint16_t physical_tile, PagedBytes& memory, PagedBytes& host,
            std::uint64_t host_size);

} // namespace morv_model
