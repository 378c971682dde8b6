// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The host-exchange encoding layer: host packet rules, transfer planning, instruction words and
/// the tile programs that start host packets; decoders and a disassembler that read the words back,
/// and the diagnosis of every refusal.

/// @namespace morv_exchange
/// Module exchange (`morv::exchange`): the host-exchange encoding layer and its decoders.

#include <morv/exchange/checked.hpp>
#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/disassembly.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/instruction_decoding.hpp>
#include <morv/exchange/instruction_words.hpp>
#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/program_items.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/version.hpp>
