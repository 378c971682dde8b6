#pragma once

// The number writers of the exchange layer's printers: those that every module's printers share.

#include "printing.hpp"

namespace morv_exchange {

using morv_printing::write_decimal;
using morv_printing::write_digits;
using morv_printing::write_hex;

} // namespace morv_exchange
