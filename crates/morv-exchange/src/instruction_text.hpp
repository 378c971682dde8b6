// SPDX-License-Identifier: Apache-2.0
#pragma once

// The two columns of a decoded instruction, for the printers that line them up.

#include <morv/exchange/instruction_decoding.hpp>

#include <iosfwd>
#include <string_view>

namespace morv_exchange {

// The encoder's name, or "fixed" or "unknown".
[[nodiscard]] std::string_view mnemonic(const DecodedInstruction& instruction);

// The operands in the encoder's order, in hexadecimal; the word itself for a fixed or unknown one.
void write_operands(std::ostream& out, const DecodedInstruction& instruction);

} // namespace morv_exchange
