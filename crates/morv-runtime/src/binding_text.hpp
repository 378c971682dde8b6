// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the runtime's printers name a binding: by its list and index, then its name.

#include "printing.hpp"

#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <ostream>
#include <string_view>

namespace morv_runtime {

// e.g. `host_inputs[0] "tokens"`.
inline void write_binding(std::ostream& out, LayoutSide side, std::size_t binding,
                          std::string_view name) {
    out << (side == LayoutSide::Input ? "host_inputs[" : "host_outputs[")
        << morv_printing::as_decimal(binding) << "] \"" << name << '"';
}

} // namespace morv_runtime
