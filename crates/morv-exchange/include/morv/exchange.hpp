#pragma once

// The host-exchange encoding layer: host packet rules, transfer planning, instruction words and
// the tile programs that start host packets.

#include <morv/exchange/checked.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/instruction_words.hpp>
#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>
