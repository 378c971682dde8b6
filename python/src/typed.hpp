// SPDX-License-Identifier: Apache-2.0
#pragma once

// Python objects that a signature names precisely. pybind11 writes a signature into every
// function's docstring, and the type stub (python/tools/generate_stub.py) is read from those
// signatures; a py::object or py::tuple would read as plain "object" or "tuple" there.
//
// - TupleOf<T>: a tuple of T, named "Tuple[T, ...]".
// - Typed<"module.Name">: an object that no C++ type stands for (an exception of
//   python/morv/_errors.py, a buffer), named by its dotted Python name.
// - TypeVariable<"_NameT", Bound>: an object that a function returns as it was given, named
//   "TypeVar[_NameT, Bound]"; the stub declares _NameT = TypeVar("_NameT", bound=Bound), so a
//   caller gets back the type that it passed.

#include <algorithm>
#include <cstddef>
#include <pybind11/pybind11.h>
#include <utility>

namespace morv_python {

namespace py = pybind11;

// A string literal as a template argument.
template <std::size_t N>
struct TypeName {
    // Implicit: written as a bare literal, Typed<"morv._errors.ExchangeError">.
    consteval TypeName(const char (&name)[N]) { std::copy_n(name, N, text); }

    char text[N]{};
};

template <TypeName Name>
struct Typed {
    py::object object;
};

template <TypeName Name, class Bound>
struct TypeVariable {
    py::object object;
};

template <class T>
struct TupleOf {
    py::tuple tuple;
};

using ExchangeErrorObject = Typed<"morv._errors.ExchangeError">;
using LayoutErrorObject = Typed<"morv._errors.LayoutError">;

} // namespace morv_python

namespace pybind11::detail {

template <morv_python::TypeName Name>
struct type_caster<morv_python::Typed<Name>> {
    PYBIND11_TYPE_CASTER(morv_python::Typed<Name>, const_name(Name.text));

    // Takes any object: what it must offer is checked where it is used.
    bool load(handle source, bool /*convert*/) {
        value.object = reinterpret_borrow<object>(source);
        return true;
    }

    static handle cast(const morv_python::Typed<Name>& source, return_value_policy /*policy*/,
                       handle /*parent*/) {
        return source.object.inc_ref();
    }
};

template <morv_python::TypeName Name, class Bound>
struct type_caster<morv_python::TypeVariable<Name, Bound>> {
    // An alias: the macro would take the template's comma for its own.
    using Variable = morv_python::TypeVariable<Name, Bound>;
    PYBIND11_TYPE_CASTER(Variable, const_name("TypeVar[") + const_name(Name.text) + const_name(", ")
                                       + make_caster<Bound>::name + const_name("]"));

    // Takes any object: what it must offer is checked where it is used.
    bool load(handle source, bool /*convert*/) {
        value.object = reinterpret_borrow<object>(source);
        return true;
    }

    static handle cast(const Variable& source, return_value_policy /*policy*/, handle /*parent*/) {
        return source.object.inc_ref();
    }
};

template <class T>
struct type_caster<morv_python::TupleOf<T>> {
    PYBIND11_TYPE_CASTER(morv_python::TupleOf<T>,
                         const_name("Tuple[") + make_caster<T>::name + const_name(", ...]"));

    // Only ever returned.
    bool load(handle /*source*/, bool /*convert*/) { return false; }

    static handle cast(const morv_python::TupleOf<T>& source, return_value_policy /*policy*/,
                       handle /*parent*/) {
        return source.tuple.inc_ref();
    }
};

} // namespace pybind11::detail
