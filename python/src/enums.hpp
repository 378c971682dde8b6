// SPDX-License-Identifier: Apache-2.0
#pragma once

// Enums bound from a table of their values, one row a value, in the order that Python lists them.

#include "record.hpp"

#include <initializer_list>
#include <pybind11/pybind11.h>

namespace morv_python {

namespace py = pybind11;

template <class E>
struct EnumValue {
    const char* name;
    E value;
};

template <class E>
py::enum_<E> bind_enum(py::handle scope, const char* name, const char* doc,
                       std::initializer_list<EnumValue<E>> values) {
    py::enum_<E> cls(scope, name, doc);
    for (const auto& [value_name, value] : values) {
        cls.value(value_name, value);
    }
    return cls;
}

// Makes str() of an enum the C++ printer's text. The attribute is replaced rather than defined:
// a def would only add an overload behind pybind11's own __str__, which takes any object.
template <Printable E>
py::enum_<E> print_like_cpp(py::enum_<E> cls) {
    cls.attr("__str__") = py::cpp_function(&printed<E>, py::name("__str__"), py::is_method(cls));
    return cls;
}

} // namespace morv_python
