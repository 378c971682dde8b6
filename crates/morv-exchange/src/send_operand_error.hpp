// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <morv/exchange/error.hpp>

namespace morv_exchange {

// What a send reports when an operand does not fit its field; the program assemblers report the
// same for a packet address that would not even fit in 32 bits.
inline constexpr ExchangeError SEND_OPERAND_ERROR =
    ExchangeError::schedule("send instruction operand");

} // namespace morv_exchange
