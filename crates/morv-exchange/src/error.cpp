#include "number_text.hpp"

#include <morv/exchange/error.hpp>

#include <ostream>
#include <sstream>

namespace morv_exchange {
namespace {

std::string_view variant_name(ExchangeError::Variant variant) noexcept {
    using enum ExchangeError::Variant;
    switch (variant) {
    case Tile:
        return "Tile";
    case DuplicateTile:
        return "DuplicateTile";
    case Count:
        return "Count";
    case ReceiverSet:
        return "ReceiverSet";
    case Schedule:
        return "Schedule";
    case Address:
        return "Address";
    case HostPacket:
        return "HostPacket";
    }
    return "ExchangeError"; // unreachable for a value made by the makers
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
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                const auto byte = static_cast<unsigned char>(c);
                out << "\\x" << hex_digits[byte >> 4] << hex_digits[byte & 0xF];
            } else {
                out << c;
            }
        }
    }
    out << '"';
}

} // namespace

std::ostream& operator<<(std::ostream& out, const ExchangeError& error) {
    using enum ExchangeError::Variant;
    switch (error.variant()) {
    case Tile:
        out << "logical tile ";
        write_decimal(out, error.value());
        return out << " is out of range";
    case DuplicateTile:
        return out << "exchange endpoints must be distinct";
    case Count:
        out << "exchange count ";
        write_decimal(out, error.value());
        out << " is outside 1..=";
        write_decimal(out, ExchangeError::COUNT_MAX);
        return out;
    case ReceiverSet:
        return out << "invalid multicast receiver set";
    case Schedule:
        return out << "exchange schedule is not encodable: " << error.text();
    case Address:
        out << "tile address 0x";
        write_digits(out, error.value(), 16);
        return out << " is not encodable";
    case HostPacket:
        return out << "host exchange address or length is not encodable";
    }
    return out;
}

std::string ExchangeError::message() const {
    std::ostringstream out;
    out << *this;
    return std::move(out).str();
}

std::string ExchangeError::debug() const {
    std::ostringstream out;
    out << variant_name(variant_);
    switch (variant_) {
    case Variant::Tile:
    case Variant::Count:
    case Variant::Address:
        out << '(';
        write_decimal(out, value_);
        out << ')';
        break;
    case Variant::Schedule:
        out << '(';
        write_quoted(out, text_.view());
        out << ')';
        break;
    case Variant::DuplicateTile:
    case Variant::ReceiverSet:
    case Variant::HostPacket:
        break;
    }
    return std::move(out).str();
}

} // namespace morv_exchange
