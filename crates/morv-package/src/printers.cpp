// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

#include <ostream>

namespace morv_package {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::write_list;

std::ostream& operator<<(std::ostream& out, const RegionSlice& slice) {
    return out << "RegionSlice{tile " << as_decimal(slice.tile) << ", tile_address "
               << as_hex(slice.tile_address) << ", file_offset " << as_hex(slice.file_offset)
               << ", size " << as_decimal(slice.size) << '}';
}

std::ostream& operator<<(std::ostream& out, const Binding& binding) {
    out << "Binding{name \"" << binding.name << "\", dtype \"" << binding.dtype << "\", shape ";
    write_list(out, binding.shape);
    out << ", slices ";
    write_list(out, binding.slices);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostPage& page) {
    return out << "HostPage{index " << as_decimal(page.index) << ", size " << as_decimal(page.size)
               << '}';
}

std::ostream& operator<<(std::ostream& out, const HostSlice& slice) {
    return out << "HostSlice{page " << as_decimal(slice.page) << ", page_offset "
               << as_hex(slice.page_offset) << ", file_offset " << as_hex(slice.file_offset)
               << ", size " << as_decimal(slice.size) << '}';
}

std::ostream& operator<<(std::ostream& out, const HostCall& call) {
    out << "HostCall{name \"" << call.name << "\", command " << as_decimal(call.command)
        << ", phases " << as_decimal(call.phases) << ", inputs ";
    write_list(out, call.inputs);
    out << ", outputs ";
    write_list(out, call.outputs);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostExchange& exchange) {
    out << "HostExchange{startup_mark " << as_decimal(exchange.startup_mark) << ", command_page "
        << as_decimal(exchange.command_page) << ", command_offset "
        << as_hex(exchange.command_offset) << ", pages ";
    write_list(out, exchange.pages);
    out << ", attach_order ";
    write_list(out, exchange.attach_order);
    out << ", calls ";
    write_list(out, exchange.calls);
    return out << '}';
}

} // namespace morv_package
