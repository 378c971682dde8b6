#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

#include <ios>
#include <ostream>
#include <vector>

namespace morv_package {
namespace {

// Writes `[a, b, ...]` with each element's own printer.
template <typename T>
void write_list(std::ostream& out, const std::vector<T>& items) {
    out << '[';
    const char* separator = "";
    for (const T& item : items) {
        out << separator << item;
        separator = ", ";
    }
    out << ']';
}

// Writes a tile address in hexadecimal, leaving the stream's flags as they were.
void write_address(std::ostream& out, std::uint32_t address) {
    const std::ios_base::fmtflags flags = out.flags();
    out << "0x" << std::hex << address;
    out.flags(flags);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const RegionSlice& slice) {
    out << "RegionSlice{tile " << slice.tile << ", tile_address ";
    write_address(out, slice.tile_address);
    return out << ", file_offset " << slice.file_offset << ", size " << slice.size << '}';
}

std::ostream& operator<<(std::ostream& out, const Binding& binding) {
    out << "Binding{name \"" << binding.name << "\", dtype \"" << binding.dtype << "\", shape ";
    write_list(out, binding.shape);
    out << ", slices ";
    write_list(out, binding.slices);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostPage& page) {
    return out << "HostPage{index " << page.index << ", size " << page.size << '}';
}

std::ostream& operator<<(std::ostream& out, const HostSlice& slice) {
    return out << "HostSlice{page " << slice.page << ", page_offset " << slice.page_offset
               << ", file_offset " << slice.file_offset << ", size " << slice.size << '}';
}

std::ostream& operator<<(std::ostream& out, const HostCall& call) {
    out << "HostCall{name \"" << call.name << "\", command " << call.command << ", phases "
        << call.phases << ", inputs ";
    write_list(out, call.inputs);
    out << ", outputs ";
    write_list(out, call.outputs);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostExchange& exchange) {
    out << "HostExchange{startup_mark " << exchange.startup_mark << ", command_page "
        << exchange.command_page << ", command_offset " << exchange.command_offset << ", pages ";
    write_list(out, exchange.pages);
    out << ", attach_order ";
    write_list(out, exchange.attach_order);
    out << ", calls ";
    write_list(out, exchange.calls);
    return out << '}';
}

} // namespace morv_package
