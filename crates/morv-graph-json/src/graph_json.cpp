// SPDX-License-Identifier: Apache-2.0
#include "document_paths.hpp"
#include "document_reader.hpp"
#include "printing.hpp"

#include <morv/compiler/schedule.hpp>
#include <morv/graph_json.hpp>
#include <morv/package/binding.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace morv_graph_json {

// Turns JSON text into an ExecutableGraph and a graph back into JSON text. read_graph_json parses
// the whole text first, then reports a repeated field if there was one, and only then lets
// read_graph check the parsed tree from the top down. The first problem found ends the reading and
// comes back as a GraphJsonError holding the path of the offending value. The readers nest as the
// document does, from graph to binding to slice to number, and hand their paths inwards. Writing
// keeps the tile count, whether there are phases, and the host bindings, so what the phases
// contain does not survive a round trip.
std::ostream& operator<<(std::ostream& out, const GraphJsonError& error) {
    // An empty path stands for the document as a whole, so the message is printed without a
    // leading colon.
    if (error.path.empty()) {
        return out << error.message;
    }
    return out << error.path << ": " << error.message;
}

namespace {

using morv_package::Binding;
using morv_package::RegionSlice;
using morv_runtime::ExecutableGraph;
using nlohmann::json;
using nlohmann::ordered_json;

template <typename T>
using Read = std::expected<T, GraphJsonError>;

std::unexpected<GraphJsonError> fail(std::string path, std::string message) {
    return std::unexpected(GraphJsonError{.path = std::move(path), .message = std::move(message)});
}

// "an array", "a string", ...: what the document held where something else was expected.
std::string described(const json& value) {
    switch (value.type()) {
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return "a string";
    case json::value_t::boolean:
        // Booleans and numbers are shown by value instead of by type, which gives messages such as
        // "expected a string, got 3".
        return value.get<bool>() ? "true" : "false";
    case json::value_t::null:
        return "null";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        // A double is written in the library's own form, not as the document spelt it: 1e3 is
        // shown as 1000.0.
        return value.dump();
    case json::value_t::binary:
    case json::value_t::discarded:
        break;
    }
    return "nothing";
}

std::string expected_got(std::string_view expected, const json& value) {
    return "expected " + std::string(expected) + ", got " + described(value);
}

// For an unsigned type, digits is its full width in bits, so the message follows T: 16 for
// std::uint16_t, 64 for std::uint64_t.
template <std::unsigned_integral T>
std::string out_of_range(std::string_view shown) {
    return std::string(shown) + " is out of range for "
           + std::to_string(std::numeric_limits<T>::digits) + " bits";
}

// A JSON number, or a string "0x" followed by hexadecimal digits, that fits T.
template <std::unsigned_integral T>
Read<T> read_unsigned(const json& value, const std::string& path) {
    constexpr std::string_view expected = "an unsigned integer or a \"0x\" hex string";
    std::uint64_t number = 0;
    // This test has to come before is_number_integer, which is also true for unsigned numbers. In
    // the other order a plain 5 would land in the signed branch and be refused as out of range.
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        // A signed integer only reaches here when it is negative, or minus zero, which is zero.
        if (value.get<std::int64_t>() != 0) {
            return fail(path, out_of_range<T>(value.dump()));
        }
    } else if (value.is_number_float()) {
        // The parser keeps an integer too large for 64 bits as a floating-point number: from 2^64
        // up, or from -2^63 down (one below -2^63 is -2^63 as a double).
        const auto real = value.get<double>();
        if (std::isfinite(real) && std::trunc(real) == real
            && (real >= 0x1p64 || real <= -0x1p63)) {
            return fail(path, out_of_range<T>(value.dump()));
        }
        // A double between those limits was written with a fraction or an exponent. That is the
        // wrong form even when the value is whole, so 1e3 is refused just like 4.5.
        return fail(path, expected_got(expected, value));
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // substr throws when its start lies past the end, so the start is capped for strings of
        // fewer than two characters. Whether the two skipped characters really are the prefix is
        // tested separately below.
        const std::string_view digits =
            std::string_view(text).substr(std::min<std::size_t>(2, text.size()));
        const bool prefixed = text.starts_with("0x") || text.starts_with("0X");
        const char* first = std::to_address(digits.begin());
        const char* end = std::to_address(digits.end());
        // For an unsigned type from_chars accepts no sign, no space and no prefix, so "0x-1" and
        // "0x 12" stop before the end. On overflow it still moves past every digit, which lets
        // last != end tell junk after the digits from a number that is merely too large.
        const auto [last, status] = std::from_chars(first, end, number, 16);
        if (!prefixed || digits.empty() || last != end
            || (status != std::errc{} && status != std::errc::result_out_of_range)) {
            return fail(path, value.dump() + " is not a \"0x\" hex number");
        }
        // On overflow from_chars leaves number as it was, here 0. Without this check a value of 17
        // significant digits would be read as zero.
        if (status == std::errc::result_out_of_range) {
            return fail(path, out_of_range<T>(value.dump()));
        }
    } else {
        return fail(path, expected_got(expected, value));
    }
    // JSON numbers and hex strings both meet the width of T here: 65536 fits the 64-bit number but
    // not a std::uint16_t. A string is shown as it was given, quotes included, and a number in
    // decimal.
    if (!std::in_range<T>(number)) {
        return fail(path,
                    out_of_range<T>(value.is_string() ? value.dump() : std::to_string(number)));
    }
    return static_cast<T>(number); // in range, checked above
}

Read<std::string> read_string(const json& value, const std::string& path) {
    if (!value.is_string()) {
        return fail(path, expected_got("a string", value));
    }
    return value.get<std::string>();
}

Read<bool> read_bool(const json& value, const std::string& path) {
    if (!value.is_boolean()) {
        return fail(path, expected_got("true or false", value));
    }
    return value.get<bool>();
}

// An object whose fields are exactly `known`, some of them optional; the fields are then read in
// the order of `known`, so the first error reported does not depend on the document's key order.
class ObjectReader {
public:
    // The object is held by reference, so the parsed document must outlive the reader.
    ObjectReader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

    // Call this before find or require: on a value that is not an object, find comes back empty
    // and the error would wrongly speak of a missing field. Unknown fields are therefore reported
    // ahead of missing or mistyped ones. The json type keeps its keys sorted, so of several
    // unknown fields the first in sorted order is named.
    [[nodiscard]] Read<void> check(std::span<const std::string_view> known) const {
        if (!object_.is_object()) {
            return fail(path_, expected_got("an object", object_));
        }
        for (const auto& [key, value] : object_.items()) {
            if (std::ranges::find(known, key) == known.end()) {
                return fail(member_path(path_, key), "unknown field");
            }
        }
        return {};
    }

    // The field, or null when it is missing.
    [[nodiscard]] const json* find(std::string_view key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }

    // The pointer leads into the parsed document and is not null on success.
    [[nodiscard]] Read<const json*> require(std::string_view key) const {
        const json* value = find(key);
        if (value == nullptr) {
            return fail(member_path(path_, key), "missing field");
        }
        return value;
    }

    [[nodiscard]] std::string path(std::string_view key) const { return member_path(path_, key); }

private:
    const json& object_;
    std::string path_;
};

// Each element of an array read by `read_element(element, path)`.
template <typename T, typename ReadElement>
Read<std::vector<T>> read_array(const json& value, const std::string& path,
                                ReadElement read_element) {
    if (!value.is_array()) {
        return fail(path, expected_got("an array", value));
    }
    std::vector<T> elements;
    elements.reserve(value.size());
    // Elements are read in order and the first failure drops those already read, so the error
    // names the lowest bad index, as in "shape[1]".
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto element = read_element(value[i], index_path(path, i));
        if (!element) {
            return std::unexpected(std::move(element.error()));
        }
        elements.push_back(std::move(*element));
    }
    return elements;
}

// A missing field and a field with a bad number are reported under the same path, since require
// and path build it from the same key.
template <std::unsigned_integral T>
Read<T> read_required_unsigned(const ObjectReader& object, std::string_view key) {
    const auto value = object.require(key);
    if (!value) {
        return std::unexpected(value.error());
    }
    return read_unsigned<T>(**value, object.path(key));
}

// All four fields are required. Tile and tile_address must fit 32 bits, file_offset and size 64.
Read<RegionSlice> read_slice(const json& value, const std::string& path) {
    static constexpr std::array<std::string_view, 4> fields = {"tile", "tile_address",
                                                               "file_offset", "size"};
    const ObjectReader object(value, path);
    if (auto checked = object.check(fields); !checked) {
        return std::unexpected(checked.error());
    }
    const auto tile = read_required_unsigned<std::uint32_t>(object, "tile");
    if (!tile) {
        return std::unexpected(tile.error());
    }
    const auto tile_address = read_required_unsigned<std::uint32_t>(object, "tile_address");
    if (!tile_address) {
        return std::unexpected(tile_address.error());
    }
    const auto file_offset = read_required_unsigned<std::uint64_t>(object, "file_offset");
    if (!file_offset) {
        return std::unexpected(file_offset.error());
    }
    const auto size = read_required_unsigned<std::uint64_t>(object, "size");
    if (!size) {
        return std::unexpected(size.error());
    }
    return RegionSlice{
        .tile = *tile, .tile_address = *tile_address, .file_offset = *file_offset, .size = *size};
}

Read<Binding> read_binding(const json& value, const std::string& path) {
    static constexpr std::array<std::string_view, 4> fields = {"name", "dtype", "shape", "slices"};
    const ObjectReader object(value, path);
    if (auto checked = object.check(fields); !checked) {
        return std::unexpected(checked.error());
    }
    Binding binding;
    // The list pairs each text field with the member that receives it, and its order puts an error
    // in the name before one in the dtype.
    for (auto [key, field] :
         {std::pair{"name", &binding.name}, std::pair{"dtype", &binding.dtype}}) {
        const auto found = object.require(key);
        if (!found) {
            return std::unexpected(found.error());
        }
        auto text = read_string(**found, object.path(key));
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        *field = std::move(*text);
    }
    const auto shape_value = object.require("shape");
    if (!shape_value) {
        return std::unexpected(shape_value.error());
    }
    // read_unsigned can be passed directly, because its (value, path) parameters are just what
    // read_array calls an element reader with.
    auto shape = read_array<std::uint32_t>(**shape_value, object.path("shape"),
                                           read_unsigned<std::uint32_t>);
    if (!shape) {
        return std::unexpected(std::move(shape.error()));
    }
    binding.shape = std::move(*shape);
    const auto slices_value = object.require("slices");
    if (!slices_value) {
        return std::unexpected(slices_value.error());
    }
    auto slices = read_array<RegionSlice>(**slices_value, object.path("slices"), read_slice);
    if (!slices) {
        return std::unexpected(std::move(slices.error()));
    }
    binding.slices = std::move(*slices);
    return binding;
}

Read<ExecutableGraph> read_graph(const json& document) {
    static constexpr std::array<std::string_view, 4> fields = {"tile_count", "has_phases",
                                                               "host_inputs", "host_outputs"};
    // The root has an empty path, so a top-level field is named by its key alone, such as
    // "tile_count".
    const ObjectReader object(document, "");
    if (auto checked = object.check(fields); !checked) {
        return std::unexpected(checked.error());
    }
    // Value-initialised because the next two fields are optional: left out, they give a tile count
    // of 0 and no phases.
    ExecutableGraph graph{};
    if (const json* tile_count = object.find("tile_count")) {
        const auto count = read_unsigned<std::uint16_t>(*tile_count, "tile_count");
        if (!count) {
            return std::unexpected(count.error());
        }
        graph.schedule.tile_count = *count;
    }
    if (const json* has_phases = object.find("has_phases")) {
        const auto phases = read_bool(*has_phases, "has_phases");
        if (!phases) {
            return std::unexpected(phases.error());
        }
        // Laying out the host exchange asks only whether there are phases: one empty exchange
        // phase stands for them all.
        if (*phases) {
            graph.schedule.phases.emplace_back(morv_compiler::Exchange{});
        }
    }
    // Unlike the two fields above, both lists are required; a graph without inputs has to say so
    // with an empty array.
    for (auto [key, field] : {std::pair{"host_inputs", &graph.host_inputs},
                              std::pair{"host_outputs", &graph.host_outputs}}) {
        const auto found = object.require(key);
        if (!found) {
            return std::unexpected(found.error());
        }
        auto bindings = read_array<Binding>(**found, key, read_binding);
        if (!bindings) {
            return std::unexpected(std::move(bindings.error()));
        }
        *field = std::move(*bindings);
    }
    return graph;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest is the
// reader's.
std::string parse_message(std::string_view what) {
    if (what.starts_with('[')) {
        if (const auto end = what.find("] "); end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
    }
    return std::string(what);
}

// "0x53000": an address as the records' printers write it.
std::string hex(std::uint64_t value) {
    std::ostringstream out;
    out << morv_printing::as_hex(value);
    return std::move(out).str();
}

// ordered_json keeps insertion order, so the order of these assignments is the order in the text.
// Only the address goes out as a hex string, a form read_unsigned takes back.
ordered_json slice_json(const RegionSlice& slice) {
    ordered_json out;
    out["tile"] = slice.tile;
    out["tile_address"] = hex(slice.tile_address);
    out["file_offset"] = slice.file_offset;
    out["size"] = slice.size;
    return out;
}

ordered_json bindings_json(const std::vector<Binding>& bindings) {
    // Starting from an explicit array matters for an empty list: a default-constructed value is
    // null, which read_array refuses.
    ordered_json out = ordered_json::array();
    for (const Binding& binding : bindings) {
        ordered_json slices = ordered_json::array();
        for (const RegionSlice& slice : binding.slices) {
            slices.push_back(slice_json(slice));
        }
        ordered_json entry;
        entry["name"] = binding.name;
        entry["dtype"] = binding.dtype;
        entry["shape"] = binding.shape;
        entry["slices"] = std::move(slices);
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace

std::expected<ExecutableGraph, GraphJsonError> read_graph_json(std::string_view text) {
    json document;
    DocumentReader reader(document);
    // Malformed text surfaces here as an exception and leaves as an error with an empty path,
    // since no field has been read yet.
    try {
        json::sax_parse(text, &reader);
    } catch (const json::exception& error) {
        return fail("", parse_message(error.what()));
    }
    // The finished tree holds one value for each key, so a repeated field can be learned only from
    // the reader that followed the parse. Asking before read_graph puts a duplicate ahead of an
    // unknown or mistyped field.
    if (const auto& duplicate = reader.first()) {
        return fail(*duplicate, "duplicate field");
    }
    return read_graph(document);
}

// Both optional fields are written every time, even when the text the graph came from left them
// out.
std::string write_graph_json(const ExecutableGraph& graph) {
    ordered_json document;
    document["tile_count"] = graph.schedule.tile_count;
    document["has_phases"] = !graph.schedule.phases.empty();
    document["host_inputs"] = bindings_json(graph.host_inputs);
    document["host_outputs"] = bindings_json(graph.host_outputs);
    // Text that is not UTF-8 cannot be written as JSON; the replacement character stands in.
    std::string out = document.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    // dump ends at the closing brace without a newline of its own.
    out += '\n';
    return out;
}

} // namespace morv_graph_json
