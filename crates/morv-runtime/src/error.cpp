// SPDX-License-Identifier: Apache-2.0
#include <morv/runtime/error.hpp>

#include <ostream>
#include <sstream>

namespace morv_runtime {

std::ostream& operator<<(std::ostream& out, const Error& error) {
    switch (error.kind()) {
    // The kind selects which type std::get takes from value_, so the two must agree; a kind
    // without a case prints nothing.
    case Error::Kind::Fixed:
        out << std::get<morv_exchange::StaticText>(error.value_).view();
        break;
    case Error::Kind::Exchange:
        out << std::get<morv_exchange::ExchangeError>(error.value_);
        break;
    case Error::Kind::IntegerConversion:
        out << "out of range integral type conversion attempted";
        break;
    }
    return out;
}

// Built through operator<<, so the string and the streamed text cannot differ.
std::string Error::message() const {
    std::ostringstream out;
    out << *this;
    // On an rvalue stream, str() moves the buffer out instead of copying it.
    return std::move(out).str();
}

} // namespace morv_runtime
