// SPDX-License-Identifier: Apache-2.0
#pragma once

// What every bound record shares: read-only attributes, equality, a repr from the C++ printer, and
// word lists that numpy views without a copy.
//
// Records are immutable from Python. A word list is handed out as a view of the record's own
// vector, so the vector must never change or move while a view may exist; `morv.replace` makes a
// changed copy instead. A record of settings rather than results (ProgramPlacement) may have
// attributes that Python sets, never a word list.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace morv_python {

namespace py = pybind11;

template <class T>
concept Printable = requires(std::ostream& out, const T& value) {
    out << value;
};

template <Printable T>
[[nodiscard]] std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
}

// A read-only view of 32-bit words that live in a record; `owner` keeps the record alive.
struct Words {
    py::object owner;
    const std::uint32_t* data;
    std::size_t size;
};

[[nodiscard]] inline Words words_of(py::object owner, const std::vector<std::uint32_t>& words) {
    return {.owner = std::move(owner), .data = words.data(), .size = words.size()};
}

template <class>
inline constexpr bool is_vector = false;

template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

// The elements as a tuple of objects that refer into the record rather than copies of them.
template <class T>
[[nodiscard]] py::tuple tuple_of(const std::vector<T>& items, py::handle owner) {
    py::tuple tuple(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        tuple[i] = py::cast(items[i], py::return_value_policy::reference_internal, owner);
    }
    return tuple;
}

// How a record's repr reads: the C++ printer's text where it names the type (e.g.
// "HostTransfer{ToTile, tile 0, ...}"), or Name(field=value, ...) built from the attributes.
enum class Repr : std::uint8_t { Printer, Fields };

// Declares a record class and its attributes; finish() adds _fields, __match_args__ and the
// repr. Where a C++ printer writes plain words rather than the type, str() gives them.
template <class T>
class Record {
public:
    Record(py::handle scope, const char* name, const char* doc) : cls_(scope, name, doc) {
        cls_.def(
            "__eq__", [](const T& a, const T& b) { return a == b; }, py::is_operator());
    }

    template <class M>
    Record& field(const char* name, M T::*member, const char* doc) {
        if constexpr (std::same_as<M, std::vector<std::uint32_t>>) {
            cls_.def_property_readonly(
                name,
                [member](py::object self) { return words_of(self, self.cast<const T&>().*member); },
                doc);
        } else if constexpr (is_vector<M>) {
            cls_.def_property_readonly(
                name,
                [member](py::object self) { return tuple_of(self.cast<const T&>().*member, self); },
                doc);
        } else {
            cls_.def_readonly(name, member, doc);
        }
        fields_.append(name);
        return *this;
    }

    // An attribute that Python may set: a plain value, never a list that a view may refer into.
    template <class M>
    Record& writable_field(const char* name, M T::*member, const char* doc) {
        static_assert(!is_vector<M>, "a list's views would dangle when it is set");
        cls_.def_readwrite(name, member, doc);
        fields_.append(name);
        return *this;
    }

    // An attribute computed from the record rather than read from a member.
    template <class F>
    Record& computed(const char* name, F&& get, const char* doc) {
        cls_.def_property_readonly(name, std::forward<F>(get), doc);
        fields_.append(name);
        return *this;
    }

    // A constructor from a factory function, with its arguments' names and defaults.
    template <class Factory, class... Extra>
    Record& init(Factory&& factory, const Extra&... extra) {
        cls_.def(py::init(std::forward<Factory>(factory)), extra...);
        return *this;
    }

    py::class_<T>& cls() { return cls_; }

    py::class_<T> finish(Repr repr) {
        const py::tuple fields(fields_);
        cls_.attr("_fields") = fields;
        cls_.attr("__match_args__") = fields;
        if constexpr (Printable<T>) {
            cls_.def("__str__", &printed<T>);
        }
        if (repr == Repr::Printer) {
            if constexpr (Printable<T>) {
                cls_.def("__repr__", &printed<T>);
            }
        } else {
            cls_.def("__repr__", [](py::object self) { return fields_repr(self); });
        }
        return cls_;
    }

private:
    static std::string fields_repr(const py::object& self) {
        std::string text = py::str(py::type::of(self).attr("__name__"));
        text += '(';
        const char* separator = "";
        for (const py::handle name : py::tuple(self.attr("_fields"))) {
            text += separator;
            text += py::str(name);
            text += '=';
            text += py::repr(self.attr(name));
            separator = ", ";
        }
        return text + ')';
    }

    py::class_<T> cls_;
    py::list fields_;
};

} // namespace morv_python
