// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "record.hpp"

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morv_python {

using namespace pybind11::literals;
using morv_package::Binding;
using morv_package::HostCall;
using morv_package::HostExchange;
using morv_package::HostPage;
using morv_package::HostSlice;
using morv_package::RegionSlice;

void bind_package(py::module_& m) {
    Record<RegionSlice>(m, "RegionSlice",
                        "One piece of a binding's byte image, at a fixed address in one tile.")
        .init(
            [](std::uint32_t tile, std::uint32_t tile_address, std::uint64_t file_offset,
               std::uint64_t size) {
                return RegionSlice{tile, tile_address, file_offset, size};
            },
            "tile"_a, "tile_address"_a, "file_offset"_a, "size"_a)
        .field("tile", &RegionSlice::tile, "Physical tile number.")
        .field("tile_address", &RegionSlice::tile_address, "Byte address in the tile's memory.")
        .field("file_offset", &RegionSlice::file_offset,
               "Position of the piece in the binding's byte image.")
        .field("size", &RegionSlice::size, "Bytes in the piece.")
        .finish(Repr::Printer);

    Record<Binding>(m, "Binding", "One named tensor that the host supplies or receives.")
        .init(
            [](std::string name, std::string dtype, std::vector<std::uint32_t> shape,
               std::vector<RegionSlice> slices) {
                return Binding{std::move(name), std::move(dtype), std::move(shape),
                               std::move(slices)};
            },
            "name"_a, "dtype"_a, "shape"_a = std::vector<std::uint32_t>{},
            "slices"_a = std::vector<RegionSlice>{})
        .field("name", &Binding::name, "The tensor's name.")
        .field("dtype", &Binding::dtype, "The element type's name.")
        .computed(
            "shape", [](const Binding& binding) { return py::tuple(py::cast(binding.shape)); },
            "The dimensions.")
        .field("slices", &Binding::slices, "Where the byte image lives, piece by piece.")
        .finish(Repr::Printer);

    Record<HostPage>(m, "HostPage", "One page of host memory that the device can reach.")
        .init(
            [](std::uint32_t index, std::uint64_t size) {
                return HostPage{index, size};
            },
            "index"_a, "size"_a)
        .field("index", &HostPage::index, "The page's number.")
        .field("size", &HostPage::size, "Bytes in the page.")
        .finish(Repr::Printer);

    Record<HostSlice>(m, "HostSlice", "One piece of a host call's stream within one host page.")
        .init(
            [](std::uint32_t page, std::uint64_t page_offset, std::uint64_t file_offset,
               std::uint64_t size) {
                return HostSlice{page, page_offset, file_offset, size};
            },
            "page"_a, "page_offset"_a, "file_offset"_a, "size"_a)
        .field("page", &HostSlice::page, "The page it lies in.")
        .field("page_offset", &HostSlice::page_offset, "Its first byte's offset in the page.")
        .field("file_offset", &HostSlice::file_offset, "Its position in the call's stream.")
        .field("size", &HostSlice::size, "Bytes in the piece.")
        .finish(Repr::Printer);

    Record<HostCall>(m, "HostCall", "One call that the host can make on the device.")
        .init(
            [](std::string name, std::uint32_t command, std::uint32_t phases,
               std::vector<HostSlice> inputs, std::vector<HostSlice> outputs) {
                return HostCall{std::move(name), command, phases, std::move(inputs),
                                std::move(outputs)};
            },
            "name"_a, "command"_a, "phases"_a, "inputs"_a = std::vector<HostSlice>{},
            "outputs"_a = std::vector<HostSlice>{})
        .field("name", &HostCall::name, "The call's name.")
        .field("command", &HostCall::command, "The command word that starts it.")
        .field("phases", &HostCall::phases, "The phases it runs.")
        .field("inputs", &HostCall::inputs, "Where its input stream lies.")
        .field("outputs", &HostCall::outputs, "Where its output stream lies.")
        .finish(Repr::Printer);

    Record<HostExchange>(m, "HostExchange", "The host exchange protocol of an application.")
        .init(
            [](std::uint32_t startup_mark, std::uint32_t command_page, std::uint64_t command_offset,
               std::vector<HostPage> pages, std::vector<std::uint32_t> attach_order,
               std::vector<HostCall> calls) {
                return HostExchange{startup_mark,
                                    command_page,
                                    command_offset,
                                    std::move(pages),
                                    std::move(attach_order),
                                    std::move(calls)};
            },
            "startup_mark"_a = 0, "command_page"_a = 0, "command_offset"_a = 0,
            "pages"_a = std::vector<HostPage>{}, "attach_order"_a = std::vector<std::uint32_t>{},
            "calls"_a = std::vector<HostCall>{})
        .field("startup_mark", &HostExchange::startup_mark, "The protocol's marker value.")
        .field("command_page", &HostExchange::command_page, "The page of the command word.")
        .field("command_offset", &HostExchange::command_offset,
               "The command word's offset in its page.")
        .field("pages", &HostExchange::pages, "The pages the device can reach.")
        .computed(
            "attach_order",
            [](const HostExchange& exchange) { return py::tuple(py::cast(exchange.attach_order)); },
            "Page numbers in the order in which the pages are attached.")
        .field("calls", &HostExchange::calls, "The calls the host can make.")
        .finish(Repr::Printer);
}

} // namespace morv_python
