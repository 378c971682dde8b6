#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_package {

// One page of host memory that the device can reach.
struct HostPage {
    std::uint32_t index;
    std::uint64_t size;

    friend bool operator==(const HostPage&, const HostPage&) = default;
};

// One piece of a host call's data stream that lies within one host page.
struct HostSlice {
    std::uint32_t page;
    std::uint64_t page_offset;
    // Position of the piece in the call's input or output stream.
    std::uint64_t file_offset;
    std::uint64_t size;

    friend bool operator==(const HostSlice&, const HostSlice&) = default;
};

// One call that the host can make on the device, with where its input and output bytes lie.
struct HostCall {
    std::string name;
    std::uint32_t command;
    std::uint32_t phases;
    std::vector<HostSlice> inputs;
    std::vector<HostSlice> outputs;

    friend bool operator==(const HostCall&, const HostCall&) = default;
};

// The host exchange protocol of an application. The default value (all numbers 0, all lists
// empty) is the protocol of a graph that exchanges nothing with the host.
struct HostExchange {
    std::uint32_t startup_mark = 0;
    std::uint32_t command_page = 0;
    std::uint64_t command_offset = 0;
    std::vector<HostPage> pages;
    // Page indices in the order in which the pages are attached.
    std::vector<std::uint32_t> attach_order;
    std::vector<HostCall> calls;

    friend bool operator==(const HostExchange&, const HostExchange&) = default;
};

std::ostream& operator<<(std::ostream& out, const HostPage& page);
std::ostream& operator<<(std::ostream& out, const HostSlice& slice);
std::ostream& operator<<(std::ostream& out, const HostCall& call);
std::ostream& operator<<(std::ostream& out, const HostExchange& exchange);

} // namespace morv_package
