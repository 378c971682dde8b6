// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "record.hpp"

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

namespace morv_python {

using morv_package::Binding;
using morv_package::HostCall;
using morv_package::HostExchange;
using morv_package::HostPage;
using morv_package::HostSlice;
using morv_package::RegionSlice;

// Registers the value types that describe a program's host-side data as Python classes, tying C++
// members to the names and help texts Python sees. The classes form two groups: a Binding holds
// the RegionSlices that place its bytes in tile memory, while a HostExchange holds the pages and
// calls of host memory, and a HostCall holds the HostSlices of its two streams. Element classes
// are registered before the class whose fields hold them, so a new class that another one contains
// belongs above its container.
void bind_package(py::module_& m) {
    Record<RegionSlice>(m, "RegionSlice",
                        "One piece of a binding's byte image, at a fixed address in one tile.")
        .field("tile", &RegionSlice::tile, "Physical tile number.")
        .field("tile_address", &RegionSlice::tile_address, "Byte address in the tile's memory.")
        .field("file_offset", &RegionSlice::file_offset,
               "Position of the piece in the binding's byte image.")
        .field("size", &RegionSlice::size, "Bytes in the piece.")
        .init()
        .finish(Repr::Printer);

    Record<Binding>(m, "Binding", "One named tensor that the host supplies or receives.")
        .field("name", &Binding::name, "The tensor's name.")
        .field("dtype", &Binding::dtype, "The element type's name.")
        .tuple_field("shape", &Binding::shape, "The dimensions.")
        .field("slices", &Binding::slices, "Where the byte image lives, piece by piece.")
        .init(required<2>)
        .finish(Repr::Printer);

    Record<HostPage>(m, "HostPage", "One page of host memory that the device can reach.")
        .field("index", &HostPage::index, "The page's number.")
        .field("size", &HostPage::size, "Bytes in the page.")
        .init()
        .finish(Repr::Printer);

    // A slice has two coordinates: page_offset counts from the start of its page, file_offset from
    // the start of the call's stream. Within one slice both advance together, so the byte 10 past
    // the slice's start is at page_offset + 10 and at file_offset + 10.
    Record<HostSlice>(m, "HostSlice", "One piece of a host call's stream within one host page.")
        .field("page", &HostSlice::page, "The page it lies in.")
        .field("page_offset", &HostSlice::page_offset, "Its first byte's offset in the page.")
        .field("file_offset", &HostSlice::file_offset, "Its position in the call's stream.")
        .field("size", &HostSlice::size, "Bytes in the piece.")
        .init()
        .finish(Repr::Printer);

    Record<HostCall>(m, "HostCall", "One call that the host can make on the device.")
        .field("name", &HostCall::name, "The call's name.")
        .field("command", &HostCall::command, "The command word that starts it.")
        .field("phases", &HostCall::phases, "The phases it runs.")
        .field("inputs", &HostCall::inputs, "Where its input stream lies.")
        .field("outputs", &HostCall::outputs, "Where its output stream lies.")
        .init(required<3>)
        .finish(Repr::Printer);

    // The command word is addressed like a slice, by a page and an offset in it. attach_order is
    // kept apart from pages, so the order of attaching need not be the order in which the pages
    // are listed.
    Record<HostExchange>(m, "HostExchange", "The host exchange protocol of an application.")
        .field("startup_mark", &HostExchange::startup_mark, "The protocol's marker value.")
        .field("command_page", &HostExchange::command_page, "The page of the command word.")
        .field("command_offset", &HostExchange::command_offset,
               "The command word's offset in its page.")
        .field("pages", &HostExchange::pages, "The pages the device can reach.")
        .tuple_field("attach_order", &HostExchange::attach_order,
                     "Page numbers in the order in which the pages are attached.")
        .field("calls", &HostExchange::calls, "The calls the host can make.")
        .init(required<0>)
        .finish(Repr::Printer);
}

} // namespace morv_python
