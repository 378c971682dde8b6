// SPDX-License-Identifier: Apache-2.0
#include "instruction_text.hpp"

#include "printing.hpp"

#include <morv/exchange/instruction_decoding.hpp>

#include <ostream>
#include <string_view>
#include <variant>

namespace morv_exchange {
namespace {

// Takes a 32-bit value, so the 8-bit operand fields are widened before they are printed. Inside
// this file it is what an unqualified write_hex call finds.
void write_hex(std::ostream& out, std::uint32_t value) {
    morv_printing::write_hex(out, value);
}

} // namespace

// The visitor has one overload for each kind of instruction, and std::visit does not compile if an
// alternative of the variant has none. The views returned refer to string literals, so they
// outlive the instruction.
std::string_view mnemonic(const DecodedInstruction& instruction) {
    struct Name {
        std::string_view operator()(const SendInstruction& /*send*/) const { return "send"; }

        std::string_view operator()(const PutSpecialFromM8Instruction& /*put*/) const {
            return "put_special_from_m8";
        }

        std::string_view operator()(const SetziMInstruction& /*setzi*/) const { return "setzi_m"; }

        std::string_view operator()(const SansInstruction& /*sans*/) const { return "sans"; }

        std::string_view operator()(const DelayInstruction& /*delay*/) const { return "delay"; }

        std::string_view operator()(const FixedInstruction& /*fixed*/) const { return "fixed"; }

        std::string_view operator()(const UnknownInstruction& /*unknown*/) const {
            return "unknown";
        }
    };

    return std::visit(Name{}, instruction);
}

void write_operands(std::ostream& out, const DecodedInstruction& instruction) {
    struct Operands {
        // Refers to the caller's stream; the visitor lives only for the std::visit call below.
        std::ostream& out;

        // Prints count, direction, base word, the parameter order of send_format::compose. In the
        // word itself the base word lies between the other two.
        void operator()(const SendInstruction& send) const {
            write_hex(out, send.count_minus_one);
            out << ", ";
            write_hex(out, send.direction);
            out << ", ";
            write_hex(out, send.base_word);
        }

        void operator()(const PutSpecialFromM8Instruction& put) const {
            write_hex(out, put.special_register);
        }

        void operator()(const SetziMInstruction& setzi) const {
            out << 'm';
            // The register number is decimal, unlike the other operands: register 10 prints as
            // m10, not in hex.
            morv_printing::write_decimal(out, setzi.m_register);
            out << ", ";
            write_hex(out, setzi.immediate);
        }

        void operator()(const SansInstruction& sans) const { write_hex(out, sans.selector); }

        void operator()(const DelayInstruction& delay) const { write_hex(out, delay.cycles); }

        void operator()(const FixedInstruction& fixed) const {
            // A whole 32-bit word fills eight hex digits. The call is qualified because the local
            // write_hex accepts no third argument.
            morv_printing::write_hex(out, fixed.word, 8);
        }

        // Prints the undecoded word in full, so the text still identifies exactly what was read.
        void operator()(const UnknownInstruction& unknown) const {
            morv_printing::write_hex(out, unknown.word, 8);
        }
    };

    std::visit(Operands{out}, instruction);
}

} // namespace morv_exchange
