// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/exchange/error.hpp>

#include <ostream>
#include <sstream>

namespace morv_exchange {
namespace {

// Writes the bare enumerator name with which debug() starts its text; any payload is added there.
void write_variant_name(std::ostream& out, ExchangeError::Variant variant) {
    using enum ExchangeError::Variant;
    switch (variant) {
    case Tile:
        out << "Tile";
        break;
    case DuplicateTile:
        out << "DuplicateTile";
        break;
    case Count:
        out << "Count";
        break;
    case ReceiverSet:
        out << "ReceiverSet";
        break;
    case Schedule:
        out << "Schedule";
        break;
    case Address:
        out << "Address";
        break;
    case HostPacket:
        out << "HostPacket";
        break;
    }
}

// The text in double quotes, with backslash escapes for quotes, backslashes and control bytes.
void write_quoted(std::ostream& out, std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out << '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            // The cast matters where char is signed: a byte such as 0xC3 would be negative,
            // compare below 0x20 and be escaped. With it, bytes from 0x80 up, as in UTF-8 text,
            // pass through unchanged.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                const auto byte = static_cast<unsigned char>(c);
                // Two digits are written even for small bytes: 0x1B gives \x1b and 0x01 gives
                // \x01.
                out << "\\x" << hex_digits[byte >> 4] << hex_digits[byte & 0xF];
            } else {
                out << c;
            }
        }
    }
    out << '"';
}

} // namespace

// Writes the sentence meant for readers, which message() returns as a string. The value is read
// just for Tile, Count and Address, and the text just for Schedule; the other variants have fixed
// sentences.
std::ostream& operator<<(std::ostream& out, const ExchangeError& error) {
    using enum ExchangeError::Variant;
    switch (error.variant()) {
    case Tile:
        out << "logical tile ";
        morv_printing::write_decimal(out, error.value());
        out << " is out of range";
        break;
    case DuplicateTile:
        out << "exchange endpoints must be distinct";
        break;
    case Count:
        out << "exchange count ";
        morv_printing::write_decimal(out, error.value());
        out << " is outside 1..=";
        morv_printing::write_decimal(out, ExchangeError::COUNT_MAX);
        break;
    case ReceiverSet:
        out << "invalid multicast receiver set";
        break;
    case Schedule:
        out << "exchange schedule is not encodable: " << error.text();
        break;
    case Address:
        out << "tile address 0x";
        morv_printing::write_digits(out, error.value(), 16);
        out << " is not encodable";
        break;
    case HostPacket:
        out << "host exchange address or length is not encodable";
        break;
    }
    return out;
}

std::string ExchangeError::message() const {
    std::ostringstream out;
    out << *this;
    // Moving the stream lets str() hand over its buffer instead of copying it; the stream is not
    // used afterwards.
    return std::move(out).str();
}

// Gives the variant's name, then its payload in parentheses if it has one: a Tile error with value
// 9 gives Tile(9), and a Schedule error with text a"b gives Schedule("a\"b"). An address is in
// decimal here, while the message shows it in hexadecimal.
std::string ExchangeError::debug() const {
    std::ostringstream out;
    write_variant_name(out, variant_);
    switch (variant_) {
    case Variant::Tile:
    case Variant::Count:
    case Variant::Address:
        out << '(';
        morv_printing::write_decimal(out, value_);
        out << ')';
        break;
    case Variant::Schedule:
        out << '(';
        write_quoted(out, text_.view());
        out << ')';
        break;
    // These variants carry no payload to show, so the name stands without parentheses.
    case Variant::DuplicateTile:
    case Variant::ReceiverSet:
    case Variant::HostPacket:
        break;
    }
    return std::move(out).str();
}

} // namespace morv_exchange
