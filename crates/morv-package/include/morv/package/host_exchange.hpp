// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The host exchange protocol of an application: the host pages the device sees, where the command
/// word lies, and the host calls with where their input and output bytes lie.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_package {

/// One page of host memory that the device can reach.
struct HostPage {
    /// The page's number; page p covers host offsets p × size to p × size + size - 1.
    std::uint32_t index;
    /// The page's length in bytes.
    std::uint64_t size;

    /// Equal when every field is equal.
    friend bool operator==(const HostPage&, const HostPage&) = default;
};

/// One piece of a host call's data stream that lies within one host page.
struct HostSlice {
    /// `index` of the host page that holds the piece.
    std::uint32_t page;
    /// Byte offset of the piece within that page.
    std::uint64_t page_offset;
    /// Position of the piece in the call's input or output stream.
    std::uint64_t file_offset;
    /// Length of the piece in bytes.
    std::uint64_t size;

    /// Equal when every field is equal.
    friend bool operator==(const HostSlice&, const HostSlice&) = default;
};

/// One call that the host can make on the device, with where its input and output bytes lie.
struct HostCall {
    /// The call's name, e.g. "graph".
    std::string name;
    /// The call's command number.
    std::uint32_t command;
    /// The number of host-exchange phases the call runs.
    std::uint32_t phases;
    /// Where the call's input bytes lie in the host pages.
    std::vector<HostSlice> inputs;
    /// Where the call's output bytes are to be placed in the host pages.
    std::vector<HostSlice> outputs;

    /// Equal when every field is equal.
    friend bool operator==(const HostCall&, const HostCall&) = default;
};

/// The host exchange protocol of an application. The default value (all numbers 0, all lists
/// empty) is the protocol of a graph that exchanges nothing with the host.
struct HostExchange {
    /// The protocol's fixed marker value.
    std::uint32_t startup_mark = 0;
    /// `index` of the page that holds the command word.
    std::uint32_t command_page = 0;
    /// Byte offset of the command word within the command page.
    std::uint64_t command_offset = 0;
    /// Every host page.
    std::vector<HostPage> pages;
    /// Page indices in the order in which the pages are attached.
    std::vector<std::uint32_t> attach_order;
    /// The host calls.
    std::vector<HostCall> calls;

    /// Equal when every field is equal.
    friend bool operator==(const HostExchange&, const HostExchange&) = default;
};

/// Debug form, e.g. `HostPage{index 12, size 4096}`.
std::ostream& operator<<(std::ostream& out, const HostPage& page);

/// Debug form, e.g. `HostSlice{page 1, page_offset 0x40, file_offset 0xFC0, size 31}`.
std::ostream& operator<<(std::ostream& out, const HostSlice& slice);

/// Debug form: `HostCall{...}` with each field by name.
std::ostream& operator<<(std::ostream& out, const HostCall& call);

/// Debug form: `HostExchange{startup_mark 0, command_page 0, command_offset 0x0, pages [], ...}`.
std::ostream& operator<<(std::ostream& out, const HostExchange& exchange);

/// The call for people: one field per line, each slice on a line of its own (see
/// to_text(const HostExchange&)).
[[nodiscard]] std::string to_text(const HostCall& call);

/// The protocol for people: `HostExchange{` and `}` around one field per line, each value as the
/// one-line printer writes it; every page on a line of its own and every call in the form of
/// to_text(const HostCall&), indented by two spaces per level. Every line ends with a newline.
[[nodiscard]] std::string to_text(const HostExchange& exchange);

} // namespace morv_package
